// The deck hardware seen from a camera high above the panel.
#include "common.inc"
#include "hardware.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

ObliqueCamera (879, 646, DeckSlant)
light_source { KeyLight }
light_source { FillLight }
// a lamp in front of the unit lights the faces of the heads
light_source { <440, 260, 1400> color rgb 0.45 }
object { SoftBox }
object { Studio }

#if (ShadowPass)
    object { ShadowFloor }
    object { Deck no_image }
#else
    object { Deck }
#end
