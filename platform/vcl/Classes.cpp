// Component ownership, string lists and the component palette.
#include "Classes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SysUtils.h"

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    while (!components_.empty())
        delete components_.back();
    if (owner_)
        owner_->Remove(this);
}

void TComponent::Remove(TComponent* child) {
    std::erase(components_, child);
}

void TStrings::Clear() {
    lines_.clear();
    Changed();
}

void TStrings::Add(const AnsiString& line) {
    lines_.push_back(line);
    Changed();
}

AnsiString TStrings::Text() const {
    AnsiString text;
    for (const AnsiString& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStrings::SetText(const AnsiString& text) {
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == AnsiString::npos) {
            lines_.push_back(text.substr(start));
            break;
        }
        lines_.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    Changed();
}

void TStrings::SaveToFile(const AnsiString& fileName) const {
    const AnsiString text = Text();
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(written ? errno : writeError));
}

namespace {

std::vector<TComponentRegistration>& Palette() {
    static std::vector<TComponentRegistration> palette;
    return palette;
}

}  // namespace

void RegisterComponents(const AnsiString& page, const std::vector<AnsiString>& classNames) {
    for (const AnsiString& className : classNames)
        Palette().push_back({page, className});
}

const std::vector<TComponentRegistration>& RegisteredComponents() { return Palette(); }
