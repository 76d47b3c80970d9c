// The hardware standing on the panel, seen from straight above: heads, guides, capstan, pinch
// roller, fuse holder, mains switch housing, jack sockets and screws. Positions come from the
// generated deck_layout.inc; y is height above the panel.
#include "common.inc"
#include "deck_layout.inc"
#ifndef (ShadowPass) #declare ShadowPass = 0; #end

PanelCamera (879, 646, 1800)
light_source { KeyLight }
light_source { FillLight }
object { SoftBox }
object { Studio }

#declare Steel = texture {
    pigment { rgb <0.45, 0.45, 0.47> }
    finish { ambient 0.02 diffuse 0.35 specular 0.5 roughness 0.02 reflection { 0.35 metallic } metallic }
}
#declare MuMetal = texture {
    pigment { rgb <0.55, 0.55, 0.56> }
    normal { bumps 0.015 scale <0.1, 0.1, 4> }
    finish { ambient 0.02 diffuse 0.55 specular 0.45 roughness 0.025 reflection { 0.12 metallic } metallic }
}
#declare Rubber = texture {
    pigment { rgb 0.01 }
    normal { granite 0.05 scale 2 }
    finish { ambient 0.02 diffuse 0.5 specular 0.08 roughness 0.08 }
}

// A box with rounded edges of radius R.
#macro Edge (P, Q, R)
    #if (vlength (Q - P) > 0.001) cylinder { P, Q, R } #end
#end
#macro RoundBox (Lo, Hi, R)
    #local C1 = Lo + <R, R, R>;
    #local C2 = Hi - <R, R, R>;
    union {
        box { <Lo.x, C1.y, C1.z>, <Hi.x, C2.y, C2.z> }
        box { <C1.x, Lo.y, C1.z>, <C2.x, Hi.y, C2.z> }
        box { <C1.x, C1.y, Lo.z>, <C2.x, C2.y, Hi.z> }
        #for (i, 0, 1) #for (j, 0, 1)
            #local Y = (i ? C2.y : C1.y);
            #local Z = (j ? C2.z : C1.z);
            Edge (<C1.x, Y, Z>, <C2.x, Y, Z>, R)
            #local X = (i ? C2.x : C1.x);
            Edge (<X, C1.y, Z>, <X, C2.y, Z>, R)
            #local Y2 = (j ? C2.y : C1.y);
            Edge (<X, Y2, C1.z>, <X, Y2, C2.z>, R)
            #for (k, 0, 1)
                sphere { <X, (j ? C2.y : C1.y), (k ? C2.z : C1.z)>, R }
            #end
        #end #end
    }
#end

#macro Screw (R, Turn)
    difference {
        intersection { sphere { <0, -R * 0.6, 0>, R * 1.15 } cylinder { <0, 0, 0>, <0, R, 0>, R } }
        union {
            box { <-R, R * 0.2, -R * 0.16>, <R, R * 2, R * 0.16> }
            box { <-R * 0.16, R * 0.2, -R>, <R * 0.16, R * 2, R> }
            rotate y * Turn
        }
        texture { Steel }
    }
#end

// A tape head: a shielded can on a mounting plate, its curved face towards the tape below it.
#macro Head (Kind)
    union {
        object { RoundBox (<-13, 0, -20>, <13, 2, 4>, 0.8) texture { Steel } }
        object { Screw (2.2, 20) translate <-9, 2, -16> }
        object { Screw (2.2, 70) translate <9, 2, -16> }
        intersection {
            object { RoundBox (<-10, 0, -13>, <10, 13, 2>, 1.8) }
            cylinder { <0, 7, -60>, <0, 7, 10>, 14 scale <1, 1, 1> }
            #if (Kind = 0) texture { BlackPlastic } #else texture { MuMetal } #end
        }
        // gap and face
        box { <-0.35, 2.5, 1.2>, <0.35, 11, 2.2> texture { pigment { rgb 0.01 } } }
    }
#end

#macro Guide ()
    union {
        cylinder { <0, 0, 0>, <0, 12, 0>, 3.2 }
        cylinder { <0, 10, 0>, <0, 12.5, 0>, 5.2 }
        cylinder { <0, 0, 0>, <0, 2.5, 0>, 5.2 }
        texture { Chrome }
    }
#end

#declare Deck = union {
#for (i, 0, dimension_size (HeadX, 1) - 1)
    object { Head (i) translate <HeadX[i], 0, HeadZ[i]> }
#end
#for (i, 0, dimension_size (GuideX, 1) - 1)
    object { Guide () translate <GuideX[i], 0, GuideZ[i]> }
#end

// capstan in its bearing, pinch roller on its arm
union {
    cylinder { <0, 0, 0>, <0, 3, 0>, 11 texture { Steel } }
    cylinder { <0, 0, 0>, <0, 16, 0>, CapstanR texture { Chrome } }
    translate <CapstanX, 0, CapstanZ>
}
union {
    object { RoundBox (<-4, 0, -5>, <34, 3, 5>, 1.2) texture { Steel } rotate y * -60 }
    difference {
        cylinder { <0, 1, 0>, <0, 12, 0>, RollerR }
        torus { RollerR, 1.2 translate y * 12 }
        texture { Rubber }
    }
    torus { RollerR - 1.2, 1.2 translate y * 10.8 texture { Rubber } }
    cylinder { <0, 0, 0>, <0, 13.5, 0>, 4.5 texture { Chrome } }
    object { Screw (2.6, 35) translate y * 13.5 }
    translate <RollerX, 0, RollerZ>
}

// fuse holder
union {
    cylinder { <0, 0, 0>, <0, 2, 0>, 12.5 texture { Steel } }
    difference {
        union {
            cylinder { <0, 0, 0>, <0, 8, 0>, 10.5 }
            #for (i, 0, 23) box { <10, 0, -0.6>, <11, 7.5, 0.6> rotate y * i * 15 } #end
            torus { 9.5, 1 translate y * 8 }
            cylinder { <0, 8, 0>, <0, 9, 0>, 9.5 }
        }
        box { <-6, 7.5, -0.8>, <6, 12, 0.8> }
        texture { BlackPlastic }
    }
    translate <FuseX, 0, FuseZ>
}

// mains switch housing
object {
    RoundBox (<-27, 0, -26>, <27, 6, 26>, 3)
    texture { BlackPlastic }
    translate <MainsX, 0, MainsZ>
}

// jack sockets: hexagonal nut and washer on a threaded bush
#declare HexNut = intersection {
    #for (i, 0, 2) box { <-9, 0, -20>, <9, 4, 20> rotate y * i * 60 } #end
    cylinder { <0, 0, 0>, <0, 4, 0>, 10.2 }
}
#for (i, 0, dimension_size (JackX, 1) - 1)
    difference {
        union {
            cylinder { <0, 0, 0>, <0, 1, 0>, 11.5 }
            object { HexNut translate y * 1 rotate y * (17 * i + 8) }
            cylinder { <0, 0, 0>, <0, 6.5, 0>, 6.5 }
        }
        cylinder { <0, 2, 0>, <0, 10, 0>, 3.2 }
        texture { Steel }
        translate <JackX[i], 0, JackZ>
    }
    cylinder { <JackX[i], 1, JackZ>, <JackX[i], 2.2, JackZ>, 3.3 pigment { rgb 0 } }
#end

// panel screws
#for (i, 0, dimension_size (ScrewX, 1) - 1)
    object { Screw (4.2, 25 + i * 37) translate <ScrewX[i], 0, ScrewZ[i]> }
#end
}

#if (ShadowPass)
    object { ShadowFloor }
    object { Deck no_image }
#else
    object { Deck }
#end
