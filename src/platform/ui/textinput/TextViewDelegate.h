#pragma once
// What an editable text view asks and tells its delegate. The questions answer true unless overridden.
namespace lumentra::ui {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    // Asked before the view takes the keyboard; false keeps it from editing.
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    // Asked before the view gives the keyboard up; false keeps it editing.
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual void textViewDidEndEditing(TextView&) { }
    // After each typed change, not after setText.
    virtual void textViewDidChange(TextView&) { }
};

} // namespace lumentra::ui
