// The preference file: every value reads, copies and writes back unchanged, or the file is refused.
#include <QFile>

#include "core/storage/preference_store.h"
#include "fuzz_support.h"

using namespace quorvalen;

// Loads the input as the preference file, reads each value through every typed getter, tries
// refused writes and then a real one, and compares the store with a second one loaded from the
// same path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const QString path =
        fuzz::folderWithInput(QStringLiteral("shared_preferences.json"), data, size) + "/shared_preferences.json";
    PreferenceStore store(path);
    store.load();
    const std::vector<std::string> keys = store.keys();
    for (const std::string& key : keys) {
        store.getJson(key);
        store.getString(key);
        store.getInt(key);
        store.getDouble(key);
        store.getBool(key);
        store.getStringList(key);
    }
    // Refused writes copy the whole tree and put it back.
    store.setWritesFailForTesting(true);
    store.setInt("fuzz_refused", 1);
    if (!keys.empty()) store.remove(keys.front());
    store.setWritesFailForTesting(false);

    // This write has to come before the check for the ".unreadable" copy, since only a write that
    // goes through would replace the file. The folder was emptied for this input, so a copy found
    // there is not an older one.
    if (!store.setBool("fuzz_written", true)) fuzz::fail("a write to a temporary folder failed");
    if (!store.readable() && !QFile::exists(path + QStringLiteral(".unreadable")))
        fuzz::fail("an unreadable file was replaced instead of kept aside");
    PreferenceStore reread(path);
    reread.load();
    fuzz::check(reread.readable(), "the store wrote a file it cannot read");
    for (const std::string& key : keys)
        fuzz::check(reread.getJson(key) == store.getJson(key), "a value changed between a write and the next load");
    // The count also covers "fuzz_written", which is missing from keys unless the input already
    // had it.
    fuzz::check(reread.keys().size() == store.keys().size(), "keys lost between a write and the next load");
    return 0;
}
