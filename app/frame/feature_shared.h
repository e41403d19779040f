#pragma once
// FeatureShared: the objects that features of one env hand to each other (the collection
// rails that the home rows and the settings both use, the search words a link leaves for the
// search screen, the settings section another screen asks for, ...). Each kind has one object
// per env, made on first ask and destroyed with the env, so the program has one of each and a
// test that builds its own env has its own. GUI thread only.
//
// A kind gives its accessor: `static Collections& of(FeatureEnv& env)` returning
// `env.shared.get<Collections>([&] { return std::make_unique<Collections>(env.core); })`.

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace vt {

class FeatureShared {
  public:
    FeatureShared() = default;
    FeatureShared(const FeatureShared&) = delete;
    FeatureShared& operator=(const FeatureShared&) = delete;

    // The env's object of kind T; make() gives it (a std::unique_ptr<T>) when there is none yet.
    template <typename T, typename Make> T& get(Make&& make) {
        std::shared_ptr<void>& slot = objects_[std::type_index(typeid(T))];
        if (!slot) slot = std::shared_ptr<T>(make());
        return *static_cast<T*>(slot.get());
    }

  private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

} // namespace vt
