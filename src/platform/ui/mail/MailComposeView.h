#pragma once
// The mail composer's page: rows for the recipients ("To:", "Cc:" and "Bcc:", or one "Cc/Bcc:" row when there
// are none) and the subject, then the body (an HTML body shown as its text), then one row per attachment with
// a small document mark, the file name and the size. Read-only: what the composer was given. Main thread only.
#include <memory>
#include <vector>

#include "ui/mail/MailMessage.h"
#include "ui/core/View.h"

namespace lumentra::ui {

class Label;

class MailComposeView : public View {
public:
    explicit MailComposeView(const gfx::Rect& frame = gfx::Rect());

    void setMessage(const MailMessage& message);
    // The body as shown.
    const std::string& bodyText() const;

    void layoutSubviews() override;

    // An HTML body's text: line breaks for <br> and paragraph ends, tags dropped, the common entities decoded.
    static std::string plainTextOfHtml(std::string_view html);

private:
    struct Row {
        std::shared_ptr<Label> caption;
        std::shared_ptr<Label> value;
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

    std::vector<Row> m_rows;
    std::shared_ptr<Label> m_body;
    std::vector<AttachmentRow> m_attachments;
};

} // namespace lumentra::ui
