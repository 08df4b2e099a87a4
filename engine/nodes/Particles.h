// The particle system: quad particles with the emitter settings of a particle plist.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Value.h"
#include "engine/nodes/Node.h"
#include "engine/render/Vertex.h"

namespace eng {

class Texture2D;

class Particles : public Node {
public:
    enum class Mode { GRAVITY, RADIUS };
    // FREE: particles stay where they were emitted in the world; RELATIVE: they follow the parent; GROUPED:
    // they follow the emitter.
    enum class PositionType { FREE, RELATIVE, GROUPED };
    static constexpr float DURATION_INFINITY = -1;

    // Null (and a log line) when the plist is missing, not a dictionary, lacks one of "maxParticles",
    // "duration" and "particleLifespan", or names no loadable texture.
    static Particles* create(const std::string& plist);
    static Particles* createWithDictionary(const ValueMap& dict, const std::string& folder = std::string());
    ~Particles() override;

    // Emitting: stops after the duration (unless endless).
    bool isActive() const { return _active; }
    // No new particles; live ones finish.
    void stopSystem();
    // Starts again, dropping the live particles.
    void resetSystem();
    // Inactive with no live particle: removes itself with cleanup.
    void setAutoRemoveOnFinish(bool on) { _autoRemove = on; }
    bool isAutoRemoveOnFinish() const { return _autoRemove; }

    void setDuration(float d) { _duration = d; }
    float getDuration() const { return _duration; }
    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }
    void setPositionType(PositionType t) { _positionType = t; }
    PositionType getPositionType() const { return _positionType; }
    Mode getEmitterMode() const { return _mode; }
    void setEmitterMode(Mode m) { _mode = m; }
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }

    int getTotalParticles() const { return _total; }
    void setTotalParticles(int n);
    int getParticleCount() const { return int(_particles.size()); }
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float r) { _emissionRate = r; }
    float getLife() const { return _life; }
    void setLife(float l) { _life = l; }
    void setLifeVar(float v) { _lifeVar = v; }
    void setAngle(float a) { _angle = a; }
    void setAngleVar(float v) { _angleVar = v; }
    void setSpeed(float s) { _speed = s; }
    void setSpeedVar(float v) { _speedVar = v; }
    void setGravity(const Vec2& g) { _gravity = g; }
    const Vec2& getGravity() const { return _gravity; }
    void setSourcePosition(const Vec2& p) { _sourcePosition = p; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setPosVar(const Vec2& v) { _posVar = v; }
    const Vec2& getPosVar() const { return _posVar; }
    void setStartSize(float s) { _startSize = s; }
    float getStartSize() const { return _startSize; }
    void setEndSize(float s) { _endSize = s; }
    void setStartColor(const Color4F& c) { _startColor = c; }
    const Color4F& getStartColor() const { return _startColor; }
    void setEndColor(const Color4F& c) { _endColor = c; }
    const Color4F& getEndColor() const { return _endColor; }

    void update(float dt) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    Particles() = default;
    bool initWithDictionary(const ValueMap& dict, const std::string& folder);
    void addParticle();

    struct Particle {
        Vec2 pos, startPos;
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
        // gravity mode
        Vec2 dir;
        float radialAccel = 0, tangentialAccel = 0;
        // radius mode
        float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
    };

    std::vector<Particle> _particles;
    std::vector<V3F_C4B_T2F_Quad> _quads;
    Texture2D* _texture = nullptr;  // retained
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _premultiplyColors = false;

    bool _active = true;
    bool _autoRemove = false;
    float _elapsed = 0;
    float _emitCounter = 0;
    int _total = 0;
    float _emissionRate = 0;
    float _duration = DURATION_INFINITY;
    Mode _mode = Mode::GRAVITY;
    PositionType _positionType = PositionType::FREE;

    float _life = 0, _lifeVar = 0;
    float _angle = 0, _angleVar = 0;
    Vec2 _sourcePosition, _posVar;
    float _startSize = 0, _startSizeVar = 0, _endSize = 0, _endSizeVar = 0;
    Color4F _startColor, _startColorVar, _endColor, _endColorVar;
    float _startSpin = 0, _startSpinVar = 0, _endSpin = 0, _endSpinVar = 0;
    // gravity
    Vec2 _gravity;
    float _speed = 0, _speedVar = 0;
    float _radialAccel = 0, _radialAccelVar = 0, _tangentialAccel = 0, _tangentialAccelVar = 0;
    bool _rotationIsDir = false;
    // radius
    float _startRadius = 0, _startRadiusVar = 0, _endRadius = 0, _endRadiusVar = 0;
    float _rotatePerSecond = 0, _rotatePerSecondVar = 0;
    bool _endRadiusEqualsStart = false;
};

}  // namespace eng
