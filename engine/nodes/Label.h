// The label: text from a TrueType file, a system font name or a BMFont, laid out in lines with alignment.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/nodes/Node.h"
#include "engine/render/Vertex.h"

namespace eng {

class Texture2D;
class TTFFont;
struct BMFontConfig;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12;
    int outlineSize = 0;
    TTFConfig() = default;
    TTFConfig(const std::string& file, float size = 12, int outline = 0)
        : fontFilePath(file), fontSize(size), outlineSize(outline) {}
};

// Content size: the text block, or the non-zero dimensions (current before any getter returns). Not a
// sprite. TTF and system text are drawn from one premultiplied picture of the whole block; BMFont text is
// one quad per glyph from its page.
class Label : public Node {
public:
    static constexpr const char* DEFAULT_SYSTEM_FONT = "Consolas";

    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float size,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlign = TextHAlignment::LEFT,
                                       TextVAlignment vAlign = TextVAlignment::TOP);
    // Null when the font file cannot be loaded.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float size,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlign = TextHAlignment::LEFT,
                                TextVAlignment vAlign = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment hAlign = TextHAlignment::LEFT, float maxLineWidth = 0);
    // Null when the .fnt or its page image cannot be loaded.
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment hAlign = TextHAlignment::LEFT, float maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2::ZERO);
    ~Label() override;

    virtual void setString(const std::string& text);
    virtual const std::string& getString() const { return _text; }
    // Code points.
    int getStringLength() const { return int(_codepoints.size()); }
    int getStringNumLines() const { return int(_lineCount); }

    void setSystemFontName(const std::string& name);
    const std::string& getSystemFontName() const { return _systemFont; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return _systemFontSize; }
    // False (the label unchanged) when the file cannot be loaded.
    bool setTTFConfig(const TTFConfig& config);
    const TTFConfig& getTTFConfig() const { return _ttfConfig; }
    bool setBMFontFilePath(const std::string& fntFile, const Vec2& imageOffset = Vec2::ZERO);
    const std::string& getBMFontFilePath() const { return _bmFile; }

    // 0 = unbounded on that axis.
    void setDimensions(float width, float height);
    Size getDimensions() const { return _dimensions; }
    void setWidth(float width) { setDimensions(width, _dimensions.height); }
    void setHeight(float height) { setDimensions(_dimensions.width, height); }
    float getWidth() const { return _dimensions.width; }
    float getHeight() const { return _dimensions.height; }
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return _maxLineWidth; }

    void setAlignment(TextHAlignment h);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, _vAlign); }
    void setVerticalAlignment(TextVAlignment v) { setAlignment(_hAlign, v); }
    TextHAlignment getHorizontalAlignment() const { return _hAlign; }
    TextVAlignment getVerticalAlignment() const { return _vAlign; }
    // Default false: no break inside a word while the line has a space to break at; lines may always break
    // beside a CJK character, and a text with no space at all breaks anywhere.
    void setLineBreakWithoutSpace(bool on);
    bool isLineBreakWithoutSpace() const { return _breakWithoutSpace; }

    // The glyphs' own colour, apart from the node colour.
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    // TTF and system fonts only.
    void enableOutline(const Color4B& color, int size = -1);
    void enableShadow(const Color4B& color = Color4B(0, 0, 0, 128), const Size& offset = Size(2, -2),
                      int blur = 0);
    void disableEffect();

    float getLineHeight() const { return _lineHeight; }
    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }

    void setOpacityModifyRGB(bool modify) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    enum class FontKind { NONE, SYSTEM, TTF, BMFONT };
    FontKind getFontKind() const { return _kind; }
    // The picture TTF and system text draw from (null for BMFont or empty text).
    Texture2D* getTexture() const { return _texture; }

protected:
    Label();
    void updateContent();
    void updateColor() override;

    struct Placed {
        unsigned cp;
        float x;  // pen position within the line
        int line;
    };
    void layout(std::vector<Placed>& out, std::vector<float>& lineWidths);
    float advanceOf(unsigned cp, unsigned prev);
    void buildTTFPicture(const std::vector<Placed>& glyphs, const std::vector<float>& lineX, float top);
    void buildBMFontQuads(const std::vector<Placed>& glyphs, const std::vector<float>& lineX, float top);

    FontKind _kind = FontKind::NONE;
    std::string _text;
    std::vector<unsigned> _codepoints;
    std::string _systemFont = DEFAULT_SYSTEM_FONT;
    float _systemFontSize = 12;
    TTFConfig _ttfConfig;
    std::string _bmFile;
    Vec2 _imageOffset;
    std::shared_ptr<TTFFont> _ttf;
    std::shared_ptr<BMFontConfig> _bm;

    Size _dimensions;
    float _maxLineWidth = 0;
    TextHAlignment _hAlign = TextHAlignment::LEFT;
    TextVAlignment _vAlign = TextVAlignment::TOP;
    bool _breakWithoutSpace = false;
    Color4B _textColor = Color4B(255, 255, 255, 255);
    bool _outline = false;
    Color4B _outlineColor;
    int _outlineSize = 0;
    bool _shadow = false;
    Color4B _shadowColor;
    Size _shadowOffset;
    int _shadowBlur = 0;

    float _lineHeight = 0;
    size_t _lineCount = 0;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;

    Texture2D* _texture = nullptr;  // owned picture of the text
    V3F_C4B_T2F_Quad _quad;         // the picture's quad
    struct PageQuads {
        Texture2D* page = nullptr;
        std::vector<V3F_C4B_T2F_Quad> quads;
    };
    std::vector<PageQuads> _pages;  // BMFont glyphs by page
};

}  // namespace eng
