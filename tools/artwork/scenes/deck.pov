// The deck hardware seen from a camera high above the panel.
#include "common.inc"
#include "hardware.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

PanelCamera (879, 646, 1800)
light_source { KeyLight }
light_source { FillLight }
object { SoftBox }
object { Studio }

#if (ShadowPass)
    object { ShadowFloor }
    object { Deck no_image }
#else
    object { Deck }
#end
