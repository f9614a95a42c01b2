#pragma once
// The mail composer's page: rows for the recipients ("To:", "Cc:" and "Bcc:", or one "Cc/Bcc:" row when there
// are none) and the subject, then the body (an HTML body shown as its text), then one row per attachment with
// a small document mark, the file name and the size. The "To:" row is a text field where addresses are typed,
// separated by commas; the rest is what the composer was given. Main thread only.
#include <memory>
#include <vector>

#include "ui/mail/MailMessage.h"
#include "ui/core/View.h"

namespace lumentra::ui {

class Label;
class TextField;

class MailComposeView : public View {
public:
    explicit MailComposeView(const gfx::Rect& frame = gfx::Rect());

    void setMessage(const MailMessage& message);
    // The body as shown.
    const std::string& bodyText() const;
    // The "To:" row's field; its text is set from the message's recipients.
    TextField& toField() const { return *m_toField; }

    void layoutSubviews() override;

    // An HTML body's text: line breaks for <br> and paragraph ends, tags dropped, the common entities decoded.
    static std::string plainTextOfHtml(std::string_view html);

private:
    struct Row {
        std::shared_ptr<Label> caption;
        std::shared_ptr<View> value;
        std::shared_ptr<View> separator;
    };
    struct AttachmentRow {
        std::shared_ptr<View> mark;
        std::shared_ptr<Label> markText;
        std::shared_ptr<Label> name;
        std::shared_ptr<Label> size;
    };
    void clear();
    void addRow(const std::string& caption, const std::string& value);
    void addRow(const std::string& caption, std::shared_ptr<View> value);

    std::vector<Row> m_rows;
    std::shared_ptr<TextField> m_toField;
    std::shared_ptr<Label> m_body;
    std::vector<AttachmentRow> m_attachments;
};

} // namespace lumentra::ui
