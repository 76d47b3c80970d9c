// One frame of the knob strip. clock = frame number 0..96; ShadowPass=1 renders only the shadow.
#include "common.inc"
#include "knob.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

TopCamera (85, 85)
light_source { KeyLight }
light_source { FillLight }
object { SoftBox }
object { Studio }

#declare Whole = object { Knob (-135 + 270 * clock / 96) translate <42.5, 0, 42.5> }

#if (ShadowPass)
    object { ShadowFloor }
    object { Whole no_image }
#else
    object { Whole }
#end
