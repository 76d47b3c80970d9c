// One frame of the knob strip. clock = frame number 0..96; ShadowPass=1 renders only the shadow.
#include "common.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

TopCamera (85, 85)
light_source { KeyLight }
light_source { FillLight }
object { SoftBox }
object { Studio }

#declare Turn = -135 + 270 * clock / 96;

#declare Ribs = union {
    #for (i, 0, 35)
        cylinder { <25.2, 0.2, 0>, <25.2, 5.2, 0>, 1.25 rotate y * i * 10 }
    #end
}

#declare Knob = union {
    // ribbed skirt
    difference {
        union { cylinder { <0, 0, 0>, <0, 5.5, 0>, 25.2 } object { Ribs } }
        torus { 25.6, 1.2 translate y * 5.6 }
    }
    // rounded shoulder and body
    torus { 23.8, 1.6 translate y * 5.4 }
    cone { <0, 5.5, 0>, 23.6, <0, 11, 0>, 20 }
    cylinder { <0, 11, 0>, <0, 15.5, 0>, 19.6 }
    torus { 18.4, 1.2 translate y * 15.5 }
    texture { BlackPlastic }
}

#declare Cap = difference {
    union {
        cylinder { <0, 14, 0>, <0, 16.0, 0>, 16.6 }
        torus { 14.1, 2.5 translate y * 16.0 }
        cylinder { <0, 16.0, 0>, <0, 18.5, 0>, 14.1 }
        intersection {
            sphere { <0, -60, 0>, 78.6 }
            cylinder { <0, 17, 0>, <0, 20, 0>, 14.1 }
        }
    }
    // the pointer line is a groove filled with black
    box { <-1.05, 17.9, -17.0>, <1.05, 30, -2.0> texture { BlackPlastic } }
    texture { RedPlastic }
}

#declare Whole = union { object { Knob } object { Cap } rotate -y * Turn translate <42.5, 0, 42.5> }

#if (ShadowPass)
    object { ShadowFloor }
    object { Whole no_image }
#else
    object { Whole }
#end
