// Particle systems: plist settings, emission and integration per update, one quad per live particle.
#include "engine/nodes/Particles.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Codec.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/render/Image.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace eng {

namespace {

// Reads a particle system from a plist dictionary, simulates it and draws it as textured quads.
// create loads the file and passes it to initWithDictionary, which must succeed before the object
// is handed out. Each update first emits through addParticle, then ages and moves the live
// particles; draw turns the same _particles list into one quad command. addParticle fixes all
// random choices at birth and stores rates per second, so update only adds rate x dt.
const float kDegToRad = 0.017453292519943295f;

// Maps random01 linearly, 0 to -1 and 0.5 to 0, so that base + variance x m11() spreads evenly to
// both sides of the base.
float m11() {
    return random01() * 2.f - 1.f;
}

// A missing key gives a reference to one shared null Value, so callers can test isNull or convert
// without a lookup of their own. The reference into the map lives only as long as the map does.
const Value& item(const ValueMap& m, const char* key) {
    static const Value none;
    auto it = m.find(key);
    return it == m.end() ? none : it->second;
}
float f(const ValueMap& m, const char* key) {
    return item(m, key).asFloat();
}

// An inline image larger than this when inflated is refused (a particle's picture is small).
const size_t kMaxInlineImageBytes = 16u << 20;
// Particles a system may keep at once: its storage is reserved up front.
const int kMaxParticles = 100000;

// zlib or gzip streams inflated; other bytes returned as they are. False (with why) when broken or too large.
bool inflateIfPacked(const std::vector<unsigned char>& in, std::vector<unsigned char>& out, std::string& why) {
    // Formats are told apart by their first two bytes. A zlib header has 8 in the low four bits
    // and is a multiple of 31 as a big-endian number: 0x789C is 30876, or 31 x 996. The size test
    // comes first so that short input is never indexed.
    bool gz = in.size() > 2 && in[0] == 0x1F && in[1] == 0x8B;
    bool zl = in.size() > 2 && (in[0] & 0x0F) == 8 && ((in[0] << 8) | in[1]) % 31 == 0;
    if (!gz && !zl) {
        out = in;
        return true;
    }
    InflateResult r = inflateAll(in, out, kMaxInlineImageBytes);
    if (r == InflateResult::OK) return true;
    why = r == InflateResult::TOO_LARGE ? "inflates beyond " + std::to_string(kMaxInlineImageBytes) + " bytes"
                                        : "is a broken zlib or gzip stream";
    return false;
}

// The slash is kept so the result can be put straight in front of a file name: "fx/fire.plist"
// gives "fx/", and "fire.plist" gives an empty string.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

Particles* Particles::create(const std::string& plist) {
    FileUtils* fu = FileUtils::getInstance();
    if (!fu->isFileExist(plist)) {
        ENG_LOG("Particles: \"%s\" not found", plist.c_str());
        return nullptr;
    }
    bool failed = false;
    ValueMap dict = fu->getValueMapFromFile(plist, &failed);
    if (failed) return nullptr;  // logged by the plist read
    return createWithDictionary(dict, folderOf(plist));
}

Particles* Particles::createWithDictionary(const ValueMap& dict, const std::string& folder) {
    auto* p = new Particles();
    // On failure the object has not been autoreleased yet, so it is deleted directly.
    if (!p->initWithDictionary(dict, folder)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

Particles::~Particles() {
    safeRelease(_texture);
}

bool Particles::initWithDictionary(const ValueMap& d, const std::string& folder) {
    for (const char* key : {"maxParticles", "duration", "particleLifespan"}) {
        if (item(d, key).isNull()) {
            ENG_LOG("Particles: the plist has no \"%s\"", key);
            return false;
        }
    }
    // Checked as a double: the storage is reserved from it, and an int conversion would clamp or wrap.
    const double maxParticles = item(d, "maxParticles").asDouble();
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(maxParticles >= 1 && maxParticles <= kMaxParticles)) {
        ENG_LOG("Particles: maxParticles %g is outside 1 to %d", maxParticles, kMaxParticles);
        return false;
    }
    if (!Node::init()) return false;
    // Has to come before the emission rate, which is computed from _total.
    setTotalParticles(int(maxParticles));
    _duration = f(d, "duration");
    _life = f(d, "particleLifespan");
    _lifeVar = f(d, "particleLifespanVariance");
    // Emits a full set in one mean lifetime: 200 particles living 2 seconds give 100 a second,
    // which replaces them about as fast as they die. A life of zero or less would break the
    // division, so the rate is then _total a second.
    _emissionRate = _life > 0 ? float(_total) / _life : float(_total);
    _angle = f(d, "angle");
    _angleVar = f(d, "angleVariance");
    _startColor = Color4F(f(d, "startColorRed"), f(d, "startColorGreen"), f(d, "startColorBlue"),
                          f(d, "startColorAlpha"));
    _startColorVar = Color4F(f(d, "startColorVarianceRed"), f(d, "startColorVarianceGreen"),
                             f(d, "startColorVarianceBlue"), f(d, "startColorVarianceAlpha"));
    _endColor = Color4F(f(d, "finishColorRed"), f(d, "finishColorGreen"), f(d, "finishColorBlue"),
                        f(d, "finishColorAlpha"));
    _endColorVar = Color4F(f(d, "finishColorVarianceRed"), f(d, "finishColorVarianceGreen"),
                           f(d, "finishColorVarianceBlue"), f(d, "finishColorVarianceAlpha"));
    _startSize = f(d, "startParticleSize");
    _startSizeVar = f(d, "startParticleSizeVariance");
    _endSize = f(d, "finishParticleSize");
    _endSizeVar = f(d, "finishParticleSizeVariance");
    _startSpin = f(d, "rotationStart");
    _startSpinVar = f(d, "rotationStartVariance");
    _endSpin = f(d, "rotationEnd");
    _endSpinVar = f(d, "rotationEndVariance");
    _sourcePosition = Vec2::ZERO;
    _posVar = Vec2(f(d, "sourcePositionVariancex"), f(d, "sourcePositionVariancey"));
    // One of the two coordinates is enough to move the node; with neither, its position is left
    // alone. _sourcePosition stays zero, so the plist's source acts through the node's position.
    if (!item(d, "sourcePositionx").isNull() || !item(d, "sourcePositiony").isNull())
        setPosition(f(d, "sourcePositionx"), f(d, "sourcePositiony"));
    // Any value other than 1 or 2 falls back to FREE.
    int posType = item(d, "positionType").asInt();
    _positionType = posType == 1   ? PositionType::RELATIVE
                    : posType == 2 ? PositionType::GROUPED
                                   : PositionType::FREE;

    _mode = item(d, "emitterType").asInt() == 1 ? Mode::RADIUS : Mode::GRAVITY;
    _gravity = Vec2(f(d, "gravityx"), f(d, "gravityy"));
    _speed = f(d, "speed");
    _speedVar = f(d, "speedVariance");
    _radialAccel = f(d, "radialAcceleration");
    _radialAccelVar = f(d, "radialAccelVariance");
    _tangentialAccel = f(d, "tangentialAcceleration");
    _tangentialAccelVar = f(d, "tangentialAccelVariance");
    _rotationIsDir = item(d, "rotationIsDir").asBool();
    // Particles start at maxRadius and head for minRadius, so with the usual larger maximum they
    // move inwards.
    _startRadius = f(d, "maxRadius");
    _startRadiusVar = f(d, "maxRadiusVariance");
    _endRadius = f(d, "minRadius");
    _endRadiusVar = f(d, "minRadiusVariance");
    _rotatePerSecond = f(d, "rotatePerSecond");
    _rotatePerSecondVar = f(d, "rotatePerSecondVariance");

    // Texture: the named file (beside the plist first), else the inline image. A failure on the way is
    // logged where it is found (the texture cache, the image), so one line is left to say here at most.
    std::string name = item(d, "textureFileName").asString();
    Texture2D* tex = nullptr;
    bool logged = false;
    TextureCache* cache = TextureCache::getInstance();
    FileUtils* fu = FileUtils::getInstance();
    if (!name.empty()) {
        // The plist's own folder is tried first, then the name as given, so a picture lying beside
        // its plist wins over one of the same name elsewhere.
        std::string beside = fu->isAbsolutePath(name) ? name : folder + name;
        std::string file = fu->isFileExist(beside) ? beside : fu->isFileExist(name) ? name : std::string();
        if (!file.empty()) {
            tex = cache->addImage(file);
            logged = !tex;
        }
    }
    if (!tex) {
        std::string data = item(d, "textureImageData").asString();
        if (!data.empty()) {
            // An unnamed picture is keyed by a hash of its encoded text, so systems carrying the
            // same data share one texture. A named one uses the name from the plist as its key.
            std::string key =
                name.empty() ? "_particle_" + std::to_string(std::hash<std::string>()(data)) : name;
            // Asking the cache first spares decoding and inflating a picture that an earlier
            // system has already loaded.
            tex = cache->getTextureForKey(key);
            if (!tex) {
                std::vector<unsigned char> bytes;
                std::string why;
                if (!inflateIfPacked(base64Decode(data), bytes, why)) {
                    ENG_LOG("Particles: the inline image %s", why.c_str());
                    return false;
                }
                Image* img = Image::create();
                logged = true;  // the image or the cache says why it fails
                if (img->initWithImageData(bytes.data(), bytes.size())) tex = cache->addImage(img, key);
            }
        }
    }
    if (!tex) {
        if (!logged) ENG_LOG("Particles: no texture (\"%s\" missing and no inline image)", name.c_str());
        return false;
    }
    // Precedes the blend choice and also sets _premultiplyColors, which draw relies on.
    setTexture(tex);
    // A single blend key is enough for both factors to come from the dictionary; only when both
    // are absent does the texture's alpha kind decide.
    if (!item(d, "blendFuncSource").isNull() || !item(d, "blendFuncDestination").isNull()) {
        _blend = BlendFunc{GLenum(item(d, "blendFuncSource").asInt()),
                           GLenum(item(d, "blendFuncDestination").asInt())};
    } else {
        _blend = tex->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                              : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
    scheduleUpdate();  // paused until the system enters the stage
    return true;
}

// The premultiplied flag is cached together with the texture, so textures should be changed
// through here to keep the two in step. The destructor releases the one held last.
void Particles::setTexture(Texture2D* texture) {
    safeAssign(_texture, texture);
    _premultiplyColors = texture && texture->hasPremultipliedAlpha();
}

// Clamps to 0 through kMaxParticles. Lowering the total does not remove live particles; update
// merely stops emitting until their number has dropped below it.
void Particles::setTotalParticles(int n) {
    _total = std::min(std::max(0, n), kMaxParticles);
    _particles.reserve(size_t(_total));
}

// Ends emission only: live particles go on moving in update until their time runs out. Clearing
// _emitCounter keeps leftover time from counting towards a later start.
void Particles::stopSystem() {
    _active = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

// Unlike stopSystem, this drops the live particles at once and starts the duration again.
void Particles::resetSystem() {
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    _particles.clear();
}

// Draws one particle's random start and end values and turns each pair into a rate per second. A
// size going from 10 to 30 over 2 seconds gives a deltaSize of 10. The caller checks the limit;
// nothing here compares with _total.
void Particles::addParticle() {
    Particle p;
    p.timeToLive = std::max(0.f, _life + _lifeVar * m11());
    p.pos = Vec2(_sourcePosition.x + _posVar.x * m11(), _sourcePosition.y + _posVar.y * m11());
    auto clamp01 = [](float v) { return std::min(1.f, std::max(0.f, v)); };
    Color4F s(
        clamp01(_startColor.r + _startColorVar.r * m11()), clamp01(_startColor.g + _startColorVar.g * m11()),
        clamp01(_startColor.b + _startColorVar.b * m11()), clamp01(_startColor.a + _startColorVar.a * m11()));
    Color4F e(clamp01(_endColor.r + _endColorVar.r * m11()), clamp01(_endColor.g + _endColorVar.g * m11()),
              clamp01(_endColor.b + _endColorVar.b * m11()), clamp01(_endColor.a + _endColorVar.a * m11()));
    p.color = s;
    // Stands in for a zero lifetime to avoid dividing by it. Such a particle is removed later in
    // the same update, before it is drawn.
    float t = p.timeToLive > 0 ? p.timeToLive : 1.f;
    p.deltaColor = Color4F((e.r - s.r) / t, (e.g - s.g) / t, (e.b - s.b) / t, (e.a - s.a) / t);
    p.size = std::max(0.f, _startSize + _startSizeVar * m11());
    // The test takes any negative end size, not just -1, and looks at the base value before
    // variance is applied.
    if (_endSize < 0) {  // -1: the size stays
        p.deltaSize = 0;
    } else {
        float end = std::max(0.f, _endSize + _endSizeVar * m11());
        p.deltaSize = (end - p.size) / t;
    }
    float startSpin = _startSpin + _startSpinVar * m11(), endSpin = _endSpin + _endSpinVar * m11();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / t;
    // Remembers where the emitter was at birth: in world space for FREE, in the parent's space for
    // RELATIVE. GROUPED needs no record because its particles travel with the node. draw must read
    // startPos in the same space.
    if (_positionType == PositionType::FREE)
        p.startPos = convertToWorldSpace(Vec2::ZERO);
    else if (_positionType == PositionType::RELATIVE)
        p.startPos = getPosition();
    float a = (_angle + _angleVar * m11()) * kDegToRad;
    if (_mode == Mode::GRAVITY) {
        float speed = _speed + _speedVar * m11();
        p.dir = Vec2(std::cos(a), std::sin(a)) * speed;
        p.radialAccel = _radialAccel + _radialAccelVar * m11();
        p.tangentialAccel = _tangentialAccel + _tangentialAccelVar * m11();
        // Replaces the start spin with the flight direction at birth. The sign is turned because
        // draw negates rotation again: a particle flying straight up gets -90, drawn as a quarter
        // turn counterclockwise. deltaRotation still applies, and later changes of direction are
        // not followed.
        if (_rotationIsDir) p.rotation = -std::atan2(p.dir.y, p.dir.x) / kDegToRad;
    } else {
        float startR = _startRadius + _startRadiusVar * m11();
        float endR = _endRadius + _endRadiusVar * m11();
        p.radius = startR;
        p.deltaRadius = (endR - startR) / t;
        // Angle and angular speed are kept in radians, the latter too despite its name, since
        // update feeds the angle straight to cos and sin.
        p.angle = a;
        p.degreesPerSecond = (_rotatePerSecond + _rotatePerSecondVar * m11()) * kDegToRad;
    }
    _particles.push_back(p);
}

// Emission runs before integration, so a new particle is already aged and moved by dt in the
// update that creates it. stopSystem halts the first part only.
void Particles::update(float dt) {
    if (_active && _emissionRate > 0) {
        // This is the interval between two particles, in seconds. At 100 a second it is 0.01, so a
        // dt of 0.016 from an empty counter emits one particle and carries 0.006 over to the next
        // update.
        float rate = 1.f / _emissionRate;
        // Time is not saved up while the system is full, which would otherwise cause a burst once
        // places became free.
        if (int(_particles.size()) < _total) _emitCounter += dt;
        while (int(_particles.size()) < _total && _emitCounter > rate) {
            addParticle();
            _emitCounter -= rate;
        }
        _elapsed += dt;
        // Reaching the duration stops emission, not the particles already out; an infinite
        // duration skips the test.
        if (_duration != DURATION_INFINITY && _elapsed > _duration) stopSystem();
    }
    for (size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // The last particle fills the gap, which avoids shifting the rest but changes the
            // drawing order. The index stays put so that the particle moved in gets its own
            // update.
            _particles[i] = _particles.back();
            _particles.pop_back();
            continue;
        }
        if (_mode == Mode::GRAVITY) {
            // A particle exactly at the centre has no outward direction, so its radial and
            // tangential accelerations are zero and only gravity acts.
            Vec2 radial = p.pos.length() > 0 ? p.pos.getNormalized() : Vec2::ZERO;
            Vec2 tangential(-radial.y, radial.x);
            Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + _gravity;
            // The velocity changes first and the new one moves the particle: from rest with an
            // acceleration of -10 and a dt of 0.1, dir becomes -1 and pos moves by -0.1 in that
            // same step.
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // The position is rebuilt from angle and radius each time, so the one chosen at birth
            // has no effect in this mode. With the minus signs an angle of 0 and a radius of 50
            // give (-50, 0).
            p.pos = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
        }
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
    // Waits until emission has ended and the last particle is gone. It stays the last step because
    // removal may drop the final reference to this node.
    if (!_active && _particles.empty() && _autoRemove && getParent()) {
        unscheduleUpdate();
        removeFromParentAndCleanup(true);
    }
}

// Rebuilds every quad from the live particles and queues them as one command. Positions are in
// node space, since the node's transform goes along with the command. The program state is created
// on the first draw that needs it.
void Particles::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    if (_particles.empty() || !_texture) return;
    if (!_programState) setGLProgramState(ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_NOMVP));
    if (!_programState) return;
    _quads.resize(_particles.size());
    // For RELATIVE, the node's movement since birth is taken back out: born at x 100 with the node
    // now at 130, a particle shifts by -30 and so stays put within the parent, yet still follows
    // when the parent moves.
    Vec2 here = _positionType == PositionType::RELATIVE ? getPosition() : Vec2::ZERO;
    for (size_t i = 0; i < _particles.size(); ++i) {
        const Particle& p = _particles[i];
        Vec2 c = p.pos;
        // The world position is turned back into node space because the transform is applied again
        // when drawing. For an unscaled, unrotated node born at x 100 and now at 130, a particle
        // at 5 has world x 105 and local x -25, so it stays behind as the emitter moves.
        if (_positionType == PositionType::FREE)
            c = convertToNodeSpace(p.startPos + p.pos);
        else if (_positionType == PositionType::RELATIVE)
            c = p.pos + p.startPos - here;
        float h = p.size / 2;
        // Rotation is in degrees with clockwise positive, the opposite of the usual maths
        // direction, hence the minus.
        float rad = -p.rotation * kDegToRad;
        float cs = std::cos(rad), sn = std::sin(rad);
        auto corner = [&](float x, float y) { return Vec3(c.x + x * cs - y * sn, c.y + x * sn + y * cs, 0); };
        auto chan = [](float v) { return uint8_t(std::min(1.f, std::max(0.f, v)) * 255.f + 0.5f); };
        float a = std::min(1.f, std::max(0.f, p.color.a));
        // Colours are scaled by alpha only for premultiplied textures: red 1 at alpha 0.5 becomes
        // 0.5 and is stored as 128. Alpha itself is never scaled.
        float k = _premultiplyColors ? a : 1.f;
        Color4B col(chan(p.color.r * k), chan(p.color.g * k), chan(p.color.b * k), chan(a));
        V3F_C4B_T2F_Quad& q = _quads[i];
        q.bl.vertices = corner(-h, -h);
        q.br.vertices = corner(h, -h);
        q.tl.vertices = corner(-h, h);
        q.tr.vertices = corner(h, h);
        // Texture v runs downwards, so the picture's first row lands on the upper edge of the
        // quad.
        q.tl.texCoords = Tex2F(0, 0);
        q.bl.texCoords = Tex2F(0, 1);
        q.tr.texCoords = Tex2F(1, 0);
        q.br.texCoords = Tex2F(1, 1);
        q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = col;
    }
    // Works on a copy, so _blend keeps the factors chosen at setup.
    BlendFunc bf = _blend;
    // Premultiplied pictures take premultiplied colours, so a straight source factor becomes one.
    if (_premultiplyColors && bf.src == GL_SRC_ALPHA) bf.src = GL_ONE;
    QuadCommand cmd;
    cmd.initQuads(_globalZOrder, _texture, _programState, bf, _quads.data(), int(_quads.size()), transform);
    renderer->addCommand(cmd);
}

}  // namespace eng
