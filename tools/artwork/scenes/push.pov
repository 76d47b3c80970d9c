// Mains lever switch: a black bat lever in a chrome bezel. clock 0 = off (lever to the right),
// 1 = on (lever to the left).
#include "common.inc"
#include "push.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

TopCamera (48, 48)
light_source { KeyLight }
light_source { FillLight }
object { SoftBox }
object { ChromeRoom }

#declare Switch = object { LeverSwitch (clock) translate <24, 0, 24> }

#if (ShadowPass)
    object { ShadowFloor }
    object { Switch no_image }
#else
    object { Switch }
#end
