/*
 * Keeps the list of models and the one chosen, and looks after the producer's key file and the
 * DAW's own login folder. The constructor joins the fixed picks and the Codex picks; restore then
 * puts a stored choice through setModelChoice, which updates the current id, its list position and
 * the choice file together. The remaining functions hold no state and work on the paths they are
 * given: replacing the key, checking or clearing the login marks, and writing the text of the
 * login script.
 */
#include "ModelChoice.h"

#include "song/AtomicFile.h"
#include "song/SongJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veskdaw
{

std::vector<ModelPick> fixedModelPicks()
{
    // AUTO must stay first and keep its empty id: setModelChoice falls back to index 0, and an
    // empty id means that no choice is stored.
    return { { "AUTO", "" },
             { "Fable 5 MAX", "claude-fable-5" },
             { "Opus 4.8", "claude-opus-4-8" },
             { "Sonnet 5", "claude-sonnet-5" },
             { "Haiku 4.5", "claude-haiku-4-5-20251001" },
             { "Grok 4.3", "x-ai/grok-4.3" } };
}

std::vector<ModelPick> fallbackCodexPicks()
{
    const std::pair<const char*, const char*> table[] = {
        { "GPT-5.6-Sol", "gpt-5.6-sol" }, { "GPT-5.6-Terra", "gpt-5.6-terra" }, { "GPT-5.6-Luna", "gpt-5.6-luna" },
        { "GPT-5.5", "gpt-5.5" },         { "GPT-5.4", "gpt-5.4" },             { "GPT-5.4-Mini", "gpt-5.4-mini" },
        { "GPT-5.3-Spark", "gpt-5.3-codex-spark" },
    };
    std::vector<ModelPick> out;
    // The "codex:" prefix sets these ids apart from the fixed ones; loadCodexModelPicks finds the
    // entries to replace by it.
    for (auto& [label, slug] : table)
        out.push_back ({ label, juce::String ("codex:") + slug });
    return out;
}

std::vector<ModelPick> codexModelPicksFromCatalog (const juce::var& catalogue)
{
    std::vector<ModelPick> out;
    if (auto* models = catalogue.getProperty ("models", {}).getArray())
        for (const auto& m : *models)
        {
            // An entry without a visibility reads as an empty text here and is skipped, like one
            // with another value.
            if (! m.isObject() || m.getProperty ("visibility", {}).toString() != "list")
                continue;
            auto slug = m.getProperty ("slug", {}).toString();
            if (! (slug.startsWith ("gpt-") || slug.startsWith ("codex-")))
                continue;
            auto label = m.getProperty ("display_name", {}).toString();
            if (label.isEmpty())
                label = slug;
            // Only the label is shortened: "GPT-5.3-Codex-Spark" shows as "GPT-5.3-Spark", while
            // the id keeps the full slug.
            out.push_back ({ label.replace ("-Codex-", "-"), "codex:" + slug });
        }
    return out;
}

ModelChoice::ModelChoice (juce::File appDataFolder, juce::File codexCatalogue)
    : appData (std::move (appDataFolder)), catalogue (std::move (codexCatalogue)), list (fixedModelPicks())
{
    loadCodexModelPicks();
}

void ModelChoice::loadCodexModelPicks()
{
    // Old Codex entries go first, so loading again replaces them instead of adding duplicates. The
    // fixed picks keep their places at the front.
    list.erase (std::remove_if (list.begin(), list.end(), [] (const ModelPick& p) { return p.id.startsWith ("codex:"); }),
                list.end());
    std::vector<ModelPick> codex;
    juce::MemoryBlock mb;
    if (catalogue.existsAsFile() && catalogue.loadFileAsData (mb))
    {
        juce::var v;
        if (parseJsonText ((const char*) mb.getData(), mb.getSize(), v))
            codex = codexModelPicksFromCatalog (v);
    }
    // Covers a catalogue that is missing, unreadable or not JSON, and also one that holds no entry
    // passing the filter.
    if (codex.empty())
        codex = fallbackCodexPicks();
    list.insert (list.end(), codex.begin(), codex.end());
}

void ModelChoice::restore()
{
    auto choice = choiceFile().existsAsFile() ? choiceFile().loadFileAsString().trim() : juce::String();
    auto marker = appData.getChildFile ("veskdaw/fable_mode");
    // The marker counts only when no choice is stored, and it is used up: it is deleted here, and
    // the choice file written by setModelChoice takes over.
    if (choice.isEmpty() && marker.existsAsFile())
    {
        choice = "claude-fable-5";
        marker.deleteFile();
    }
    if (choice.isNotEmpty())
        setModelChoice (choice, false);
}

juce::String ModelChoice::setModelChoice (const juce::String& rawId, bool announce)
{
    auto id = rawId.trim();
    int found = -1;
    for (int i = 0; i < (int) list.size(); ++i)
        if (list[(size_t) i].id == id)
        {
            found = i;
            break;
        }
    // An id that is not in the list becomes AUTO, and the choice file is then deleted below. A
    // stored model that has left the list is thus forgotten at the next restore.
    if (found < 0 || id.isEmpty())
    {
        id = {};
        found = 0;
    }
    current = id;
    // Positions count from 1 here, so AUTO is 1 and the pick after it is 2.
    item = found + 1;
    if (id.isNotEmpty())
    {
        appData.getChildFile ("veskdaw").createDirectory();
        writeTextAtomically (choiceFile(), id);
    }
    else
        choiceFile().deleteFile();

    // The choice is already in force and stored at this point; `announce` decides only whether a
    // text comes back.
    if (! announce)
        return {};
    if (id.isEmpty())
        return "model: AUTO - the agent routes each ask itself";
    // For "codex:gpt-5.5" from the fallback list this gives "model: every ask rides GPT-5.5
    // through Codex".
    juce::String s = "model: every ask rides " + list[(size_t) found].label;
    if (id == "claude-fable-5")
        s << " at max effort";
    else if (id.startsWith ("codex:"))
        s << " through Codex";
    return s;
}

// An empty current id matches the AUTO entry. An id that a reload has taken out of the list is
// shown as it is.
juce::String ModelChoice::modelChoiceLabel() const
{
    for (const auto& p : list)
        if (p.id == current)
            return p.label;
    return current;
}

bool storeProducerKey (const juce::File& keyFile, const juce::String& key)
{
    auto k = key.trim();
    // A blank key means removal, and the result then tells whether the deletion worked.
    if (k.isEmpty())
        return keyFile.deleteFile();
    keyFile.getParentDirectory().createDirectory();
    // the key is born private: a temporary made 0600 replaces the file
    auto tmp = keyFile.getSiblingFile ("." + keyFile.getFileName() + ".tmp-" + juce::String ((int) ::getpid()));
    // The temporary lies beside the key file because a rename replaces a file in one step only
    // within one file system. The process id in its name keeps two running programs from sharing
    // it.
    const auto path = tmp.getFullPathName().toStdString();
    ::unlink (path.c_str());
    // O_EXCL fails if anything already has this name, which is why a leftover is unlinked first.
    int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    auto utf8 = k.toStdString();
    // A short write counts as a failure, and fsync comes before the rename so that the name does
    // not move to a file whose bytes are not yet stored.
    bool ok = ::fchmod (fd, 0600) == 0 && ::write (fd, utf8.data(), utf8.size()) == (ssize_t) utf8.size() && ::fsync (fd) == 0;
    // The close stands on the left so that it runs even after a failed write; the other way round
    // the descriptor would stay open.
    ok = (::close (fd) == 0) && ok;
    if (ok)
        ok = ::rename (path.c_str(), keyFile.getFullPathName().toRawUTF8()) == 0;
    // Any failure leaves the earlier key file as it was and removes only the temporary.
    if (! ok)
        ::unlink (path.c_str());
    return ok;
}

bool dawAcctArmed (const juce::File& folder)
{
    // Either file is enough and its contents are not read. That is why logoutDawAccount deletes
    // both: one left behind would still count as armed.
    return folder.getChildFile (".credentials.json").existsAsFile() || folder.getChildFile ("armed.marker").existsAsFile();
}

juce::String acctButtonText (bool armed) { return armed ? "DAW*" : "Acct"; }

juce::String acctButtonTooltip (bool armed)
{
    return armed ? "DAW Anthropic account ARMED - agent runs bill THIS login, not Claude Code's (click to manage)"
                 : "log the DAW into its OWN Anthropic account, separate from Claude Code on this machine";
}

void logoutDawAccount (const juce::File& folder)
{
    folder.getChildFile (".credentials.json").deleteFile();
    folder.getChildFile ("armed.marker").deleteFile();
}

juce::String loginScriptText (const juce::File& folder)
{
    // Makes the path one shell word, spaces and quotes included: /a/it's becomes '/a/it'\''s'.
    auto quoted = "'" + folder.getFullPathName().replace ("'", "'\\''") + "'";
    juce::StringArray l;
    l.add ("#!/bin/bash");
    l.add ("export CLAUDE_CONFIG_DIR=" + quoted);
    l.add ("echo \"VESK DAW - its OWN Anthropic login (separate from Claude Code on this machine).\"");
    l.add ("echo \"A browser window will open; log in with the account the DAW should use.\"");
    l.add ("echo");
    l.add ("export PATH=\"$HOME/.local/bin:$HOME/.claude/local:/opt/homebrew/bin:/usr/local/bin:$HOME/.bun/bin:$PATH\"");
    l.add ("if ! command -v claude >/dev/null 2>&1; then");
    l.add ("  echo \"the claude CLI is not installed on this machine. Install it, then click Acct again:\"");
    l.add ("  echo \"  npm install -g @anthropic-ai/claude-code\"");
    l.add ("  read -n 1 -s -r -p \"press any key to close\"");
    l.add ("  exit 1");
    l.add ("fi");
    l.add ("claude setup-token");
    // Saved at once, because the test that follows would overwrite $?.
    l.add ("rc=$?");
    // A credentials file or a zero exit code arms the account. The marker records a login that
    // succeeded without leaving that file, so dawAcctArmed can see it.
    l.add ("if [ -f \"$CLAUDE_CONFIG_DIR/.credentials.json\" ] || [ $rc -eq 0 ]; then");
    l.add ("  touch \"$CLAUDE_CONFIG_DIR/armed.marker\"");
    l.add ("  echo \"DAW ACCOUNT ARMED - you can close this window.\"");
    l.add ("else");
    l.add ("  echo \"no credentials landed - retry, or run claude (then /login) in THIS terminal.\"");
    l.add ("fi");
    l.add ("read -n 1 -s -r -p \"press any key to close\"");
    return l.joinIntoString ("\n") + "\n";
}

juce::String loginCommandText()
{
    return "no terminal found - run: CLAUDE_CONFIG_DIR=~/.config/veskdaw/claude_home claude setup-token";
}

} // namespace veskdaw
