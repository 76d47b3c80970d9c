// The ids of the interfaces that RawVst3Host.h and RawVst3Events.h use, defined once in each
// program built on them. A program that uses further interfaces defines their ids itself.
#include "RawVst3Events.h"

namespace Steinberg::Vst
{
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IMidiMapping)
DEF_CLASS_IID (IConnectionPoint)
DEF_CLASS_IID (IEventList)
DEF_CLASS_IID (IParamValueQueue)
DEF_CLASS_IID (IParameterChanges)
} // namespace Steinberg::Vst
