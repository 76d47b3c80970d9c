// The lamp: a faceted red lens in a dark ring. clock 0 = dark, 1 = lit.
#include "common.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

TopCamera (85, 85)
light_source { KeyLight }
light_source { FillLight }
object { SoftBox }
object { Studio }

#declare Lit = clock;

#declare Lens = intersection {
    sphere { <0, -4, 0>, 12.5 }
    // facets cut round the dome catch the light like a jewel
    #for (i, 0, 11)
        plane { <0, 1, 0.7>, 6.0 rotate y * (i * 30 + 15) }
    #end
    plane { y, 7.6 }
    cylinder { <0, 0, 0>, <0, 12, 0>, 8.6 }
    #if (Lit)
        texture {
            pigment { rgb <1, 0.05, 0.015> }
            finish { emission 1.1 diffuse 0.3 specular 0.8 roughness 0.004 reflection 0.06 }
        }
    #else
        texture {
            pigment { rgb <0.13, 0.008, 0.004> }
            finish { ambient 0 diffuse 0.7 specular 0.9 roughness 0.004 reflection 0.12 }
        }
    #end
}

#declare Bezel = difference {
    union {
        cylinder { <0, 0, 0>, <0, 2.5, 0>, 13.2 }
        torus { 11.2, 2.0 translate y * 2.5 }
    }
    cylinder { <0, 1, 0>, <0, 9, 0>, 8.8 }
    texture { BlackPlastic }
}

#declare Lamp = union { object { Lens } object { Bezel } translate <42.5, 0, 42.5> }

#if (ShadowPass)
    object { ShadowFloor }
    object { Lamp no_image }
#else
    object { Lamp }
#end
