// The whole unit on a table, photographed from the front and above: the picture behind the
// about box. The panel's printing, wear and tag come from the generated about_panel.png; the
// controls, deck hardware, reels, arm, tape and case are modelled. Positions: about_layout.inc.
#include "common.inc"
#include "knob.inc"
#include "switch.inc"
#include "push.inc"
#include "hardware.inc"
#include "about_layout.inc"

#declare CaseH = 150;

camera {
    perspective
    location <CamX, CamY, CamZ>
    look_at <LookX, LookY, LookZ>
    right <-879 / 646, 0, 0>
    angle CamAngle
}

light_source {
    <-700, 1500, 300>
    color rgb 1.1
    area_light <300, 0, 0>, <0, 0, 300>, 7, 7
    adaptive 1 circular orient
}
light_source { <1600, 900, 1400> color rgb 0.35 }
light_source { <440, 600, -900> color rgb 0.25 }
object { Studio }

// table and wall
plane {
    y, -CaseH
    texture {
        pigment {
            wood turbulence 0.08 octaves 4 lambda 3
            color_map { [0 rgb <0.10, 0.055, 0.03>] [0.6 rgb <0.07, 0.035, 0.02>] [1 rgb <0.12, 0.065, 0.035>] }
            scale <6, 6, 600> rotate y * 90 rotate z * 3
        }
        finish { ambient 0 diffuse 0.7 specular 0.15 roughness 0.03 reflection 0.04 }
    }
}
plane { z, -1400 pigment { rgb 0.02 } finish { ambient 0 diffuse 0.5 } }

// the case: tolex sides, the panel picture on top
#declare Tolex = texture {
    pigment { rgb 0.012 }
    normal { granite 0.35 scale 4 }
    finish { ambient 0 diffuse 0.6 specular 0.12 roughness 0.05 }
}
object { RoundBox (<0, -CaseH, 0>, <879, -1, 646>, 7) texture { Tolex } }
box {
    <0, -1.5, 0>, <1, 0, 1>
    texture {
        pigment {
            image_map { png "about_panel.png" gamma srgb interpolate 2 once }
            rotate x * 90 scale <1, 1, -1> translate z * 1
        }
        finish { ambient 0 diffuse 0.85 specular 0.08 roughness 0.04 }
    }
    scale <879, 1, 646>
}

// metal corner protectors
#for (i, 0, 1) #for (j, 0, 1) #for (k, 0, 1)
    intersection {
        sphere { 0, 17 }
        box { <-17, -17, -17>, <17, 17, 17> scale <0.75, 0.65, 0.75> }
        texture { Chrome }
        translate <(i ? 873 : 6), (k ? -CaseH + 8 : -4), (j ? 640 : 6)>
    }
#end #end #end

// handle on the front: a leather strap between two chrome brackets
union {
    #for (s, 0, 1)
        object { RoundBox (<-14, -28, -1>, <14, 8, 8>, 3) texture { Chrome } translate x * (s ? 150 : -150) }
    #end
    intersection {
        torus { 150, 8 scale <1, 1, 0.22> }
        box { <-160, -20, 0>, <160, 20, 60> }
        texture {
            pigment { rgb <0.05, 0.025, 0.015> }
            normal { granite 0.2 scale 3 }
            finish { ambient 0 diffuse 0.6 specular 0.3 roughness 0.02 }
        }
        translate y * -6
    }
    translate <440, -CaseH * 0.45, 646>
}

// dealer's badge on the front
union {
    object { RoundBox (<-50, -10, -1>, <50, 10, 2>, 2) texture { BrushedMetal } }
    text {
        ttf "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" "HARROWDENE" 0.6, 0
        scale <10, 10, 1> translate <-40, -3.6, 2.2>
        texture { pigment { rgb 0.02 } finish { ambient 0 diffuse 0.5 } }
    }
    translate <700, -CaseH * 0.45, 647>
}

// deck hardware and controls
object { Deck }
#for (i, 0, 5)
    object { Knob (KnobTurn[i]) translate <KnobX[i], 0, KnobZ[i]> }
#end
#for (i, 0, 3)
    object { PushButton (ButtonDown[i]) translate <ButtonX[i], 0, ButtonZ> }
#end
object { LeverSwitch (1) translate <MainsX, 6, MainsZ> }

// reels and the red arm over them
#declare Reel = union {
    cylinder { <0, 1, 0>, <0, 13, 0>, 29.3 }
    torus { 27.3, 2 translate y * 13 }
    cylinder { <0, 13, 0>, <0, 15, 0>, 27.3 }
    texture {
        pigment { granite color_map { [0 rgb 0.035] [1 rgb 0.07] } scale 8 }
        finish { ambient 0 diffuse 0.6 specular 0.3 roughness 0.03 }
    }
}
object { Reel translate <UpperReelX, 0, UpperReelZ> }
object { Reel translate <LowerReelX, 0, LowerReelZ> }
union {
    object { RoundBox (<-19.5, 0, -ArmHalf>, <19.5, 4, ArmHalf>, 1.5) }
    texture {
        pigment { rgb <0.30, 0.012, 0.008> }
        normal { bumps 0.05 scale 3 }
        finish { ambient 0 diffuse 0.7 specular 0.35 roughness 0.02 }
    }
    // tilted as on the panel: its top leans to the right, towards the upper reel
    rotate y * -ArmTilt
    translate <ArmX, 16, ArmZ>
}
// the slotted screws in their holes that hold the arm on the reel axles, as on the panel
#for (i, 0, 1)
    union {
        difference {
            cylinder { <0, 19.0, 0>, <0, 20.2, 0>, 5.6 }
            cylinder { <0, 18, 0>, <0, 21, 0>, 4.8 }
            pigment { rgb 0.01 } finish { ambient 0 diffuse 0.4 }
        }
        difference {
            intersection { sphere { <0, 17.6, 0>, 4.6 } cylinder { <0, 19, 0>, <0, 23, 0>, 4.3 } }
            box { <-5, 21.3, -0.55>, <5, 24, 0.55> rotate y * (30 + 50 * i) }
            texture { Steel }
        }
        translate <(i ? LowerReelX : UpperReelX), 0, (i ? LowerReelZ : UpperReelZ)>
    }
#end

// the tape: a ribbon standing on its edge
#declare TapeTexture = texture {
    pigment { rgb <0.045, 0.028, 0.018> }
    finish { ambient 0 diffuse 0.5 specular 0.5 roughness 0.01 reflection 0.06 }
}
#for (i, 0, dimension_size (TapeX, 1) - 2)
    #local P = <TapeX[i], 0, TapeZ[i]>;
    #local Q = <TapeX[i + 1], 0, TapeZ[i + 1]>;
    #local D = Q - P;
    box {
        <0, 3, -0.5>, <vlength (D) + 0.3, 13, 0.5>
        rotate y * degrees (atan2 (-D.z, D.x))
        translate P
        texture { TapeTexture }
    }
#end

// the lamp, lit
union {
    torus { 11, 2 translate y * 2 texture { BlackPlastic } }
    intersection {
        sphere { <0, -2, 0>, 10 }
        plane { -y, 0 }
        texture { pigment { rgb <1, 0.12, 0.04> } finish { emission 1.6 diffuse 0 specular 0.6 roughness 0.01 } }
    }
    translate <LampX, 0, LampZ>
}
light_source { <LampX, 14, LampZ> color rgb <1, 0.12, 0.04> * 0.6 fade_distance 14 fade_power 2 }
