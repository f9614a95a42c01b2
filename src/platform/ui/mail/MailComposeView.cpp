/*
 * Shows a mail as a column of caption rows, a body label and attachment rows. Setting a message
 * takes down the old rows, builds new ones and asks for layout, which then stacks them from the
 * top in the order they were added. The address field and the body label are made once and outlive
 * each rebuild, so targets added to the field stay attached.
 */
#include "ui/mail/MailComposeView.h"

#include <cmath>
#include <cstdio>

#include "foundation/Text.h"
#include "ui/controls/Label.h"
#include "ui/core/Layer.h"
#include "ui/core/TextDrawing.h"
#include "ui/textinput/TextField.h"

namespace lumentra::ui {

namespace {

constexpr double kRowHeight = 44;
constexpr double kMargin = 12;
constexpr double kCaptionGap = 6;
constexpr double kFieldTextInset = 8;
// The mark is 40 high and starts 6 down, which leaves 6 below it before the next row.
constexpr double kAttachmentHeight = 52;
constexpr gfx::Color kCaptionColor { 0.45, 0.45, 0.48 };
constexpr gfx::Color kSeparatorColor { 0.80, 0.80, 0.82 };

std::shared_ptr<Label> makeLabel(const std::string& text, double size, const gfx::Color& color)
{
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(systemFontOfSize(size));
    label->setTextColor(color);
    label->setBackgroundColor(std::nullopt);
    return label;
}

// Units are powers of 1024 and KB are rounded to whole numbers: 1023 gives "1023 bytes", 2048
// gives "2 KB" and 1572864 gives "1.5 MB".
std::string sizeText(size_t bytes)
{
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%zu bytes", bytes);
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024 * 1024));
    return text;
}

} // namespace

MailComposeView::MailComposeView(const gfx::Rect& frame)
    : View(frame)
    , m_toField(std::make_shared<TextField>())
    , m_body(makeLabel("", 15, gfx::Color::blackColor()))
{
    m_toField->setFont(systemFontOfSize(15));
    setBackgroundColor(gfx::Color::whiteColor());
    setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    m_body->setNumberOfLines(0);
    m_body->setLineBreakMode(LineBreakMode::WordWrap);
    // Added once here, because clear() takes out just the rows and the attachments.
    addSubview(m_body);
}

// Walks the text once, and each branch moves i forward, so the loop ends on malformed input too.
// "Hi<br>A&amp;B" becomes "Hi", a line break and "A&B".
std::string MailComposeView::plainTextOfHtml(std::string_view html)
{
    std::string text;
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const size_t end = html.find('>', i);
            // A "<" that is never closed ends the result: "a < b" gives "a ".
            if (end == std::string_view::npos) break;
            const std::string tag = fnd::toLower(html.substr(i + 1, end - i - 1));
            // The prefix test also takes "br/" and "br /"; the tag was lower-cased above, so
            // "<BR>" counts as well.
            if (tag.starts_with("br") || tag == "/p" || tag == "/div") text += '\n';
            i = end + 1;
        } else if (html[i] == '&') {
            static constexpr std::pair<const char*, const char*> kEntities[] = { { "&amp;", "&" }, { "&lt;", "<" },
                { "&gt;", ">" }, { "&quot;", "\"" }, { "&#39;", "'" }, { "&nbsp;", " " } };
            bool decoded = false;
            for (const auto& [entity, character] : kEntities) {
                if (html.substr(i).starts_with(entity)) {
                    text += character;
                    // Skips the whole entity, so its result is not decoded again: "&amp;lt;" gives
                    // "&lt;" and not "<".
                    i += std::string_view(entity).size();
                    decoded = true;
                    break;
                }
            }
            // An unknown entity is copied as written, first the "&" and then the rest as ordinary
            // characters.
            if (!decoded) text += html[i++];
        } else {
            text += html[i++];
        }
    }
    return text;
}

// The "To:" field leaves its superview along with its row, but m_toField still owns it and the
// next setMessage() adds it again.
void MailComposeView::clear()
{
    for (const Row& row : m_rows)
        for (const auto& view :
            { std::static_pointer_cast<View>(row.caption), std::static_pointer_cast<View>(row.value), row.separator })
            view->removeFromSuperview();
    m_rows.clear();
    // markText needs no call of its own, as it sits inside the mark and goes with it.
    for (const AttachmentRow& row : m_attachments) {
        row.mark->removeFromSuperview();
        row.name->removeFromSuperview();
        row.size->removeFromSuperview();
    }
    m_attachments.clear();
}

void MailComposeView::addRow(const std::string& caption, const std::string& value)
{
    addRow(caption, makeLabel(value, 15, gfx::Color::blackColor()));
}

void MailComposeView::addRow(const std::string& caption, std::shared_ptr<View> value)
{
    Row row { makeLabel(caption, 15, kCaptionColor), std::move(value), std::make_shared<View>() };
    row.separator->setBackgroundColor(kSeparatorColor);
    addSubview(row.caption);
    addSubview(row.value);
    addSubview(row.separator);
    // Moved into the list last, since the lines above still read the row's pointers. The place in
    // m_rows decides the place on the page.
    m_rows.push_back(std::move(row));
}

void MailComposeView::setMessage(const MailMessage& message)
{
    clear();
    // What is being typed stays as typed.
    if (!m_toField->isEditing()) m_toField->setText(fnd::join(message.toRecipients, ", "));
    addRow("To:", m_toField);
    // One filled list is enough to get both rows, the other one then having an empty value.
    if (message.ccRecipients.empty() && message.bccRecipients.empty()) {
        addRow("Cc/Bcc:", "");
    } else {
        addRow("Cc:", fnd::join(message.ccRecipients, ", "));
        addRow("Bcc:", fnd::join(message.bccRecipients, ", "));
    }
    addRow("Subject:", message.subject);
    m_body->setText(message.bodyType == MailBodyType::Html ? plainTextOfHtml(message.body) : message.body);
    for (const MailAttachment& attachment : message.attachments) {
        const std::string extension = fnd::toUpper(fnd::pathExtension(attachment.fileName));
        // The mark has room for four characters, so an extension "SQLITE" shows as "SQLI"; an
        // empty one gives an empty mark.
        AttachmentRow row { std::make_shared<View>(), makeLabel(extension.substr(0, 4), 9, gfx::Color::whiteColor()),
            makeLabel(attachment.fileName, 15, gfx::Color::blackColor()),
            makeLabel(sizeText(attachment.data.size()), 12, kCaptionColor) };
        row.mark->setBackgroundColor(gfx::Color { 0.35, 0.50, 0.75 });
        row.mark->layer().setCornerRadius(3);
        row.markText->setTextAlignment(TextAlignment::Center);
        row.markText->setFont(boldSystemFontOfSize(9));
        row.mark->addSubview(row.markText);
        addSubview(row.mark);
        addSubview(row.name);
        addSubview(row.size);
        m_attachments.push_back(std::move(row));
    }
    setNeedsLayout();
}

const std::string& MailComposeView::bodyText() const
{
    return m_body->text();
}

// Works from the current width alone, so it can run again after each resize. y is the top of the
// next free space and grows with each part placed.
void MailComposeView::layoutSubviews()
{
    const double width = bounds().width();
    double y = 0;
    for (const Row& row : m_rows) {
        // Rounded up so that a fractional width does not cut off the caption's end.
        const double captionWidth = std::ceil(row.caption->sizeThatFits({ 0, 0 }).width);
        row.caption->setFrame({ kMargin, y, captionWidth, kRowHeight });
        const double valueX = kMargin + captionWidth + kCaptionGap;
        // The field keeps its own inset before its text, which then lines up with the labels' text.
        const double inset = row.value == m_toField ? kFieldTextInset : 0;
        // With a width of 320 and a caption 25 wide, valueX is 43. A label gets x 43 and width
        // 265, the field x 35 and width 273, and both end at 308.
        row.value->setFrame({ valueX - inset, y, std::max(0.0, width - valueX - kMargin + inset), kRowHeight });
        // Takes the last unit of the row's height and runs from the left margin to the view's
        // right edge.
        row.separator->setFrame({ kMargin, y + kRowHeight - 1, std::max(0.0, width - kMargin), 1 });
        y += kRowHeight;
    }
    y += kMargin;
    const double textWidth = std::max(0.0, width - 2 * kMargin);
    // Measured on every layout, because the wrapped height depends on the width.
    const gfx::Size body = m_body->sizeThatFits({ textWidth, 0 });
    m_body->setFrame({ kMargin, y, textWidth, body.height });
    y += body.height + kMargin;
    for (const AttachmentRow& row : m_attachments) {
        row.mark->setFrame({ kMargin, y + 6, 30, 40 });
        // In the mark's own coordinates: 14 above, 12 of text and 14 below fill its height of 40.
        row.markText->setFrame({ 0, 14, 30, 12 });
        const double textX = kMargin + 30 + 10;
        row.name->setFrame({ textX, y + 8, std::max(0.0, width - textX - kMargin), 20 });
        row.size->setFrame({ textX, y + 28, std::max(0.0, width - textX - kMargin), 16 });
        y += kAttachmentHeight;
    }
}

} // namespace lumentra::ui
