// The driver families built into the program. A new family adds its descriptor here.
#include "devices/AsioDriver.h"
#include "devices/DirectSound3dDriver.h"
#include "devices/DirectSoundCaptureDriver.h"
#include "devices/DirectSoundDriver.h"
#include "devices/DriverFamily.h"
#include "devices/MmeDriver.h"

namespace tavu {

const DriverFamilyRegistry& DriverFamilyRegistry::BuiltIn() {
    static const DriverFamilyRegistry registry = [] {
        DriverFamilyRegistry families;
        families.Register(NoSoundFamily());
        families.Register(AsioFamily());
        families.Register(DirectSound3dFamily());
        families.Register(MmeFamily());
        families.Register(DirectSoundNormalFamily());
        families.Register(DirectSoundMultiChannelFamily());
        families.Register(DirectSoundRecordFamily());
        return families;
    }();
    return registry;
}

}  // namespace tavu
