#include "producer/ModelChoice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace veskdaw;

namespace
{
struct Folders
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-model-" + juce::Uuid().toString());
    Folders() { root.createDirectory(); }
    ~Folders() { root.deleteRecursively(); }
    juce::File appData() const { return root.getChildFile ("appdata"); }
    juce::File catalogue() const { return root.getChildFile ("models_cache.json"); }
};
} // namespace

TEST (ModelChoice, CatalogueAndFallback)
{
    Folders f;
    ModelChoice none (f.appData(), f.catalogue());
    ASSERT_EQ (none.picks().size(), 6u + 7u);
    EXPECT_EQ (none.picks()[6].id, "codex:gpt-5.6-sol");
    f.catalogue().replaceWithText (R"({"models": [
        {"slug": "gpt-6", "display_name": "GPT-6-Codex-Max", "visibility": "list"},
        {"slug": "gpt-hidden", "display_name": "H", "visibility": "hide"},
        {"slug": "o9", "display_name": "O9", "visibility": "list"},
        {"slug": "codex-mini", "display_name": "", "visibility": "list"}, 7]})");
    ModelChoice cat (f.appData(), f.catalogue());
    ASSERT_EQ (cat.picks().size(), 8u);
    EXPECT_EQ (cat.picks()[6].label, "GPT-6-Max");
    EXPECT_EQ (cat.picks()[7].label, "codex-mini");
    EXPECT_EQ (cat.picks()[7].id, "codex:codex-mini");
    f.catalogue().replaceWithText ("{not json");
    ModelChoice broken (f.appData(), f.catalogue());
    EXPECT_EQ (broken.picks().size(), 13u);
}

TEST (ModelChoice, ChoiceFileAndAnnouncements)
{
    Folders f;
    ModelChoice m (f.appData(), f.catalogue());
    EXPECT_EQ (m.setModelChoice ("codex:gpt-5.5", true), "model: every ask rides GPT-5.5 through Codex");
    EXPECT_EQ (m.choiceFile().loadFileAsString(), "codex:gpt-5.5");
    EXPECT_EQ (m.setModelChoice ("claude-fable-5", true), "model: every ask rides Fable 5 MAX at max effort");
    EXPECT_EQ (m.setModelChoice ("claude-opus-4-8", true), "model: every ask rides Opus 4.8");
    EXPECT_EQ (m.itemId(), 3);
    EXPECT_EQ (m.setModelChoice ("codex:gone-model", true), "model: AUTO - the agent routes each ask itself");
    EXPECT_FALSE (m.choiceFile().exists());
    EXPECT_EQ (m.itemId(), 1);

    m.setModelChoice ("claude-opus-4-8", false);
    ModelChoice again (f.appData(), f.catalogue());
    again.restore();
    EXPECT_EQ (again.modelChoiceLabel(), "Opus 4.8");

    m.setModelChoice ("", false);
    f.appData().getChildFile ("veskdaw/fable_mode").create();
    ModelChoice old (f.appData(), f.catalogue());
    old.restore();
    EXPECT_EQ (old.currentId(), "claude-fable-5");
    EXPECT_FALSE (f.appData().getChildFile ("veskdaw/fable_mode").exists());
}

TEST (ModelChoice, KeyFileIsPrivate)
{
    Folders f;
    auto key = f.root.getChildFile ("agent/.byok");
    ASSERT_TRUE (storeProducerKey (key, "  sk-ant-secret\n"));
    EXPECT_EQ (key.loadFileAsString(), "sk-ant-secret");
    struct stat st {};
    ASSERT_EQ (::stat (key.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0600);
    ASSERT_TRUE (storeProducerKey (key, "sk-2"));
    ASSERT_EQ (::stat (key.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0600);
    EXPECT_TRUE (storeProducerKey (key, "   "));
    EXPECT_FALSE (key.exists());
}

TEST (ModelChoice, Account)
{
    Folders f;
    auto acct = f.root.getChildFile ("claude_home");
    EXPECT_FALSE (dawAcctArmed (acct));
    EXPECT_EQ (acctButtonText (false), "Acct");
    acct.getChildFile ("armed.marker").create();
    EXPECT_TRUE (dawAcctArmed (acct));
    logoutDawAccount (acct);
    EXPECT_FALSE (dawAcctArmed (acct));
    auto script = loginScriptText (acct);
    EXPECT_TRUE (script.startsWith ("#!/bin/bash\nexport CLAUDE_CONFIG_DIR='"));
    EXPECT_TRUE (script.contains ("claude setup-token"));
    EXPECT_FALSE (script.contains ("\r"));
}
