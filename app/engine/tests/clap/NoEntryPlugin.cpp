// A shared library without the "clap_entry" symbol.
extern "C" __attribute__ ((visibility ("default"))) int vesk_not_a_clap() { return 1; }
