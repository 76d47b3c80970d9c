// Head and tone-defeat push button: a brushed-metal cap in a dark rim. clock 0 = up, 1 = pressed.
#include "common.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

TopCamera (41, 56)
light_source { KeyLight }
light_source { FillLight }
object { SoftBox }
object { Studio }

#declare Pressed = clock;
#declare CapTop = (Pressed ? 5.2 : 9.0);

#declare Rim = difference {
    union {
        cylinder { <0, 0, 0>, <0, 4.2, 0>, 14.6 }
        torus { 13.6, 1.0 translate y * 4.2 }
    }
    cylinder { <0, 2.5, 0>, <0, 9, 0>, 11.6 }
    texture {
        pigment { rgb (Pressed ? 0.0035 : 0.007) }
        finish { ambient 0.03 diffuse 0.55 specular 0.25 roughness 0.008 reflection 0.04 }
    }
}

#declare Cap = union {
    cylinder { <0, 1.0, 0>, <0, CapTop - 1.2, 0>, 11.2 }
    torus { 10.0, 1.2 translate y * (CapTop - 1.2) }
    cylinder { <0, CapTop - 1.2, 0>, <0, CapTop, 0>, 10.0 }
    texture {
        pigment { onion turbulence 0.02 color_map { [0 rgb 0.42] [0.3 rgb 0.55] [0.5 rgb 0.47] [0.8 rgb 0.58] [1 rgb 0.42] } scale 0.7 }
        normal { onion 0.2 scale 0.35 turbulence 0.03 }
        finish { ambient 0.04 diffuse 0.55 specular 0.6 roughness 0.02 reflection { 0.18 metallic } metallic brilliance 1.5 }
    }
    #if (Pressed) texture { pigment { rgbt <0, 0, 0, 0.25> } } #end
}

#declare Button = union { object { Rim } object { Cap } translate <20.5, 0, 31> }

#if (ShadowPass)
    object { ShadowFloor }
    object { Button no_image }
#else
    object { Button }
#end
