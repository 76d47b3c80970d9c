// Mains lever switch: a black bat lever in a chrome bezel. clock 0 = off (lever to the right),
// 1 = on (lever to the left).
#include "common.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

TopCamera (48, 48)
light_source { KeyLight }
light_source { FillLight }
object { SoftBox }
object { Studio }

#declare Lean = (clock > 0.5 ? 28 : -28);

#declare Bezel = difference {
    union {
        cylinder { <0, 0, 0>, <0, 2.2, 0>, 16.5 }
        torus { 14.5, 2.0 translate y * 2.2 }
        cylinder { <0, 2.2, 0>, <0, 4.2, 0>, 14.5 }
    }
    cylinder { <0, 1.0, 0>, <0, 9, 0>, 9.5 }
    texture { Chrome }
}

#declare Nut = difference {
    cylinder { <0, 0, 0>, <0, 5.0, 0>, 9.3 }
    cylinder { <0, 1, 0>, <0, 9, 0>, 4.2 }
    texture { Chrome }
}

#declare Lever = union {
    sphere { <0, 0, 0>, 4.4 }
    cone { <0, 0, 0>, 2.6, <0, 17, 0>, 3.6 }
    sphere { <0, 17, 0>, 3.6 }
    texture { BlackPlastic }
    rotate z * Lean
    translate y * 3.5
}

#declare Switch = union {
    object { Bezel }
    object { Nut }
    cylinder { <0, 0, 0>, <0, 1.5, 0>, 9.5 texture { pigment { rgb 0.004 } } }
    object { Lever }
    translate <24, 0, 24>
}

#if (ShadowPass)
    object { ShadowFloor }
    object { Switch no_image }
#else
    object { Switch }
#end
