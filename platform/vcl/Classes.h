// Components, events and string lists.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/System.h"

class TObject {
public:
    virtual ~TObject() = default;
};

// Events are closures bound to an object; an unassigned event is empty.
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
};
using TShiftState = unsigned;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// A component owns the components created with it as owner and destroys them,
// last created first, when it is destroyed itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& name) { name_ = name; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }

private:
    void Remove(TComponent* child);

    TComponent* owner_;
    AnsiString name_;
    std::vector<TComponent*> components_;
};

// A list of 8-bit lines, as a multi-line edit control holds them: lines are
// separated by CR LF only, and a final empty line does not count.
class TStrings {
public:
    virtual ~TStrings() = default;

    int Count() const { return static_cast<int>(lines_.size()); }
    const AnsiString& operator[](int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    void Clear();
    void Add(const AnsiString& line);

    // Every line followed by CR LF.
    AnsiString Text() const;
    // Splits at CR LF; a lone CR or LF stays inside its line.
    void SetText(const AnsiString& text);

    // Creates or replaces the file; throws EFCreateError when it cannot.
    void SaveToFile(const AnsiString& fileName) const;

protected:
    virtual void Changed() {}

private:
    std::vector<AnsiString> lines_;
};

// The component palette of the form designer.
struct TComponentRegistration {
    AnsiString page;
    AnsiString className;
};
void RegisterComponents(const AnsiString& page, const std::vector<AnsiString>& classNames);
const std::vector<TComponentRegistration>& RegisteredComponents();
