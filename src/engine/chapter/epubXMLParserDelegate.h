#pragma once
// Told when a chapter parser has read its file to the end and its text has been styled.
namespace lumentra {

class epubXMLParser;

class epubXMLParserDelegate {
public:
    virtual ~epubXMLParserDelegate() = default;
    // On the parsing thread, once per parse that reached the end of its document; not after an error or an
    // aborted parse.
    virtual void parserDidFinishLoading(epubXMLParser& parser) = 0;
};

} // namespace lumentra
