/*
 * Checks who destroys whom among owned components, and how a string list turns text into lines and
 * back. In the component tests each destructor writes its name to a shared log, so the order of
 * the names is the order of destruction. The string tests split text and compare the lines, then
 * go the other way and compare the saved file byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

namespace {

class Tracked : public TComponent {
public:
    Tracked(TComponent* owner, std::vector<AnsiString>& log, AnsiString name) : TComponent(owner), log_(log) {
        SetName(std::move(name));
    }
    // The body runs before the TComponent part is torn down, so an owner is logged ahead of the
    // components it owns. The log has to outlive the component.
    ~Tracked() override { log_.push_back(Name()); }

private:
    std::vector<AnsiString>& log_;
};

TEST(Component, OwnerDestroysItsComponentsLastCreatedFirst) {
    std::vector<AnsiString> log;
    auto* owner = new Tracked(nullptr, log, "owner");
    new Tracked(owner, log, "a");
    auto* b = new Tracked(owner, log, "b");
    new Tracked(b, log, "b.child");
    new Tracked(owner, log, "c");
    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(b->Owner(), owner);
    delete owner;
    // b.child comes between b and a because deleting b takes its own components along before the
    // owner goes on to a.
    EXPECT_EQ(log, (std::vector<AnsiString>{"owner", "c", "b", "b.child", "a"}));
}

TEST(Component, DeletingAComponentRemovesItFromItsOwner) {
    std::vector<AnsiString> log;
    // Declared after the log, so the owner and the remaining b can still write to it when the test
    // ends.
    Tracked owner(nullptr, log, "owner");
    auto* a = new Tracked(&owner, log, "a");
    new Tracked(&owner, log, "b");
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0)->Name(), "b");
}

TEST(Strings, SplitsAtCrLfOnlyAndIgnoresAFinalEmptyLine) {
    struct Case {
        AnsiString text;
        std::vector<AnsiString> lines;
    };
    // A lone \n or \r stays inside its line. The explicit length of 3 keeps the NUL from cutting
    // the last text short.
    const Case cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"9\r\n8\r\n10\r\n100\r\n", {"9", "8", "10", "100"}},
        {"9\r\n8", {"9", "8"}},
        {"a\nb\rc\r\n\r\n", {"a\nb\rc", ""}},
        {AnsiString("x\0y", 3), {AnsiString("x\0y", 3)}},
    };
    for (const Case& c : cases) {
        TStrings strings;
        strings.SetText(c.text);
        std::vector<AnsiString> lines;
        for (int i = 0; i < strings.Count(); ++i)
            lines.push_back(strings[i]);
        EXPECT_EQ(lines, c.lines) << "text: " << c.text;
    }
}

TEST(Strings, TextEndsEveryLineWithCrLfAndSavesExactlyThat) {
    TStrings strings;
    strings.Add("9");
    strings.Add("8");
    strings.Add("");
    EXPECT_EQ(strings.Text(), "9\r\n8\r\n\r\n");

    const auto path = std::filesystem::temp_directory_path() / ("strings_" + std::to_string(::getpid()) + ".ini");
    strings.SaveToFile(path.string());
    // Binary mode keeps the CR LF pairs as they are on disk.
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(bytes.str(), "9\r\n8\r\n\r\n");
    std::filesystem::remove(path);
}

TEST(Strings, SaveToFileThrowsWhenTheFileCannotBeCreated) {
    TStrings strings;
    strings.Add("1");
    EXPECT_THROW(strings.SaveToFile("/nonexistent-folder/Init.ini"), EFCreateError);
}

}  // namespace
