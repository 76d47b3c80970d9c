// Head and tone-defeat push button: a brushed-metal cap in a dark rim. clock 0 = up, 1 = pressed.
// Seen from close above, as a photograph would: a raised cap looks larger than its rim's bore,
// a pressed one smaller.
#include "common.inc"
#include "switch.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

camera {
    perspective
    location <20.5, 85, 28>
    direction <0, -85, 0>
    right <41, 0, 0>
    up <0, 0, -56>
    sky <0, 0, -1>
}
light_source { KeyLight }
light_source { FillLight }
object { SoftBox }
object { Studio }

#declare Button = object { PushButton (clock) translate <20.5, 0, 31> }

#if (ShadowPass)
    object { ShadowFloor }
    object { Button no_image }
#else
    object { Button }
#end
