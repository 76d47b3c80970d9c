// Head and tone-defeat push button: a brushed-metal cap in a dark rim. clock 0 = up, 1 = pressed.
#include "common.inc"
#include "switch.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

TopCamera (41, 56)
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
