#!/bin/bash
# The eleven clips the size comparison is made on, generated with the ffmpeg
# tool from its own sources and expressions alone, so every machine makes the
# same pixels: RGBA, 30000/1001 frames per second, stored as uncompressed
# BGRA AVI. A clip already made is kept.
#   ui           640x480x120  a UI recording: typing with a blinking caret, a
#                             cursor moving and resting, a sidebar scrolling
#   sprites      160x120x90   three balls bouncing over ground, transparent
#   lower-third  640x480x180  a bar slides in, its text types in, a live dot
#                             blinks, then it fades out; transparent
#   particles    640x480x90   three layers of sparks drifting, transparent
#   motion       640x480x90   a fractal zooming in: every pixel moves
#   slideshow    640x480x125  five pictures held 25, 20, 30, 25, 25 frames
#   spinner      96x96x90     eight dots, the bright one stepping every third
#                             frame, transparent
#   chart        640x480x90   bars grow one after another over a grid, then a
#                             line is drawn across them
#   page         640x480x150  a web page scrolling under a fixed bar: headings,
#                             paragraphs, pictures; still, fast, still, slow
#   terminal     640x480x150  commands typed at a prompt, their output a line a
#                             frame, the screen scrolling a line at a time
#   cartoon      480x360x120  flat shapes with outlines: a figure hopping over
#                             hills, clouds drifting, a sun
# Usage: corpus.sh DIR [CLIP...]  (no clip: all eleven)
set -eu
out=$1
shift
mkdir -p "$out"
rate=30000/1001

make_clip() {  # NAME FRAMES FILTERGRAPH
  [ -s "$out/$1.avi" ] && return 0
  ffmpeg -v error -y -filter_complex "$3" -frames:v "$2" -c:v rawvideo -pix_fmt bgra -f avi \
    "$out/$1.avi.part"
  mv "$out/$1.avi.part" "$out/$1.avi"
}

ui() {
  # The still window, made once: a title bar, a divider, an editor panel
  # with lines of "text" in four colours.
  local line='floor((Y-52)/18)' gy='mod(Y-52,18)' cell='floor((X-184)/7)'
  local panel="between(X,176,623)*between(Y,44,463)"
  local glyph="lt(mod($cell*31+$line*17+mod(X-184,7)*5+$gy*3,7),3)*lt(mod(X-184,7),5)*between($gy,3,11)*gt(mod($cell*13+$line*7,9),0)*lt($cell,20+mod($line*37,45))*between(Y,52,52+18*22-1)*gte(X,184)*not(eq($line,12))"
  local word="mod(floor($cell/5)+$line,4)"
  still() {  # TITLE DIVIDER PAPER BACKGROUND WORD0 WORD1 WORD2 WORD3
    echo "if(lt(Y,28),$1,if(between(X,160,161),$2,if($panel,if($glyph,if(eq($word,0),$5,if(eq($word,1),$6,if(eq($word,2),$7,$8))),$3),$4)))"
  }
  # What moves: the sidebar scrolls in frames 40 to 80, a line types in
  # until frame 75 with the caret after it, blinking once typing stops, and
  # the cursor moves to the sidebar, rests while it scrolls, moves on.
  local off='clip((N-40)*6,0,240)'
  local row="floor((Y-28+$off)/26)" ry="mod(Y-28+$off,26)"
  local icon="between(X,10,25)*between($ry,5,20)"
  local label="between(X,34,33+40+mod($row*53,80))*between($ry,10,15)"
  local side="lt(X,160)*gte(Y,28)" selected="eq($row,5)"
  local tline="between(Y,52+18*12,52+18*12+17)" typed_cells="min(floor(N/3),25)"
  local typed="$tline*gte(X,184)*lt($cell,$typed_cells)*lt(mod($cell*31+12*17+mod(X-184,7)*5+$gy*3,7),3)*lt(mod(X-184,7),5)*between($gy,3,11)*gt(mod($cell*13+12*7,9),0)"
  local caret="$tline*between(X,184+7*$typed_cells,185+7*$typed_cells)*between($gy,1,15)*(lt(N,75)+eq(mod(floor(N/15),2),0))"
  local cx="if(lt(N,30),500-14*N,if(lt(N,90),80,80+(N-90)*10))"
  local cy="if(lt(N,30),300-3.3*N,if(lt(N,90),201,201+(N-90)*2))"
  local u="(X-floor($cx))" v="(Y-floor($cy))"
  local arrow="between($v,0,16)*gte($u,0)*lte($u,$v*0.6)"
  local inner="between($v,1,14)*gte($u,1)*lte($u,$v*0.6-1)"
  moving() {  # PLANE ICON SELECTED SIDEBAR LABEL TYPED CARET
    echo "if($arrow,if($inner,255,0),if($side,if($icon,$2,if($label,$5,if($selected,$3,$4))),if($caret,$7,if($typed,$6,$1(X,Y)))))"
  }
  make_clip ui 120 "color=c=black:s=640x480:r=$rate,format=rgba,geq=r='$(still 43 200 255 236 51 0 153 0)':g='$(still 87 200 255 239 51 0 0 102)':b='$(still 151 200 255 241 51 153 102 51)':a=255,trim=end_frame=1,loop=loop=-1:size=1,geq=r='$(moving r "mod($row*70,200)+40" 204 247 90 51 0)':g='$(moving g "mod($row*110,200)+40" 229 247 90 51 0)':b='$(moving b "mod($row*150,200)+40" 255 247 90 51 0)':a=255,format=bgra"
}

sprites() {
  ball() { echo "lt(hypot(X-(10+abs(mod(N*$1+$3,280)-140)),Y-(10+abs(mod(N*$2+$4,200)-100))),10)"; }
  local b1 b2 b3 ground="gte(Y,112)"
  b1=$(ball 3 2 0 40)
  b2=$(ball 2 5 90 10)
  b3=$(ball 4 3 200 150)
  make_clip sprites 90 "color=c=black@0:s=160x120:r=$rate,format=rgba,geq=r='if($b1,230,if($b2,40+mod(floor(X/3)+floor(Y/3),2)*150,if($b3,250,if($ground,120,0))))':g='if($b1,40+(Y-mod(Y,4))*1.5,if($b2,200,if($b3,210,if($ground,80+mod(X,8)*10,0))))':b='if($b1,40,if($b2,90,if($b3,30+X,if($ground,40,0))))':a='if($b1+$b2+$b3+$ground,255,0)',format=bgra"
}

lower_third() {
  # In over frames 0-7, held to frame 167, faded over the last 12: alpha
  # falls to the threshold from the bar's right end first.
  local s='max(0,8-N)*65'
  local bx="(X-40+$s)" by="(Y-360)"
  local bar="between($bx,0,479)*between($by,0,63)" tag="between($bx,0,159)*between($by,-24,-1)"
  local glyph="lt(mod(floor($bx/9)*31+floor($by/18)*17+mod($bx,9)*5+mod($by,18)*3,7),3)*lt(mod($bx,9),6)*between(mod($by,18),2,13)*gt(mod(floor($bx/9)*13,7),0)"
  local text="between($bx,20,380)*between($by,8,43)*lt($bx,20+max(0,N-8)*14)*$glyph"
  local live="lt(hypot($bx-455,$by-48),6)*lt(mod(N,20),10)"
  local fade='clip((180-N)/12,0,1)'
  make_clip lower-third 180 "color=c=black@0:s=640x480:r=$rate,format=rgba,geq=r='if($live,230,if($text,255,if($tag,230,20+$bx*0.3)))':g='if($live,30,if($text,255,if($tag,150,50+$by*1.3)))':b='if($live,30,if($text,255,if($tag,40,150+$bx*0.15)))':a='if($bar+$tag,$fade*(255-max($bx,0)*0.2),0)',format=bgra"
}

particles() {
  # Each layer a grid of cells drifting up and to the right, a spark in a
  # third of them at a place of its own; the nearer layers larger and faster.
  layer() {  # CELL VX VY RADIUS: distance to the cell's spark over its radius, 0 for none
    local gx="(X+10000-$2*N)" gy="(Y+10000+$3*N)"
    local h="mod(floor($gx/$1)*7919+floor($gy/$1)*104729,97)"
    echo "lt(mod($h,3),1)*hypot(mod($gx,$1)-(4+mod($h*13,$1-8)),mod($gy,$1)-(4+mod($h*29,$1-8)))/$4"
  }
  local l1 l2 l3
  l1=$(layer 40 1 2 2)
  l2=$(layer 56 2 4 3)
  l3=$(layer 80 3 7 4)
  core() { echo "between($1,0.001,1)"; }
  make_clip particles 90 "color=c=black@0:s=640x480:r=$rate,format=rgba,geq=r='if($(core "$l3"),255,if($(core "$l2"),255,if($(core "$l1"),250,0)))':g='if($(core "$l3"),255-80*$l3,if($(core "$l2"),150-60*$l2,if($(core "$l1"),90,0)))':b='if($(core "$l3"),160-120*$l3,if($(core "$l2"),40,if($(core "$l1"),30,0)))':a='if($(core "$l3")+$(core "$l2")+$(core "$l1"),255,0)',format=bgra"
}

motion() {
  make_clip motion 90 "mandelbrot=s=640x480:r=$rate,format=bgra"
}

slideshow() {
  hold() { echo "$1,trim=end_frame=1,loop=loop=$(($2 - 1)):size=1,setpts=N/($rate)/TB,format=bgra[$3]"; }
  make_clip slideshow 125 "$(hold "testsrc2=s=640x480:r=$rate" 25 p1);$(hold "smptehdbars=s=640x480:r=$rate" 20 p2);$(hold "gradients=s=640x480:r=$rate:nb_colors=3:c0=0x203080:c1=0xe0a040:c2=0x40c0a0:seed=3" 30 p3);$(hold "mandelbrot=s=640x480:r=$rate:start_scale=0.5:start_x=-0.74:start_y=0.15" 25 p4);$(hold "colorspectrum=s=640x480:r=$rate:type=all" 25 p5);[p1][p2][p3][p4][p5]concat=n=5:v=1,setpts=N/($rate)/TB"
}

spinner() {
  local angle='(atan2(Y-48,X-48)+PI)'
  local dot="floor(mod($angle*4/PI+0.5,8))"
  local centre="hypot(X-48-30*cos(($dot*PI/4)-PI),Y-48-30*sin(($dot*PI/4)-PI))"
  local shade="(6+36*mod($dot-floor(N/3)+64,8))"
  make_clip spinner 90 "color=c=black@0:s=96x96:r=$rate,format=rgba,geq=r='$shade':g='$shade':b='$shade':a='if(lt($centre,7),255,0)',format=bgra"
}

chart() {
  local bar='floor((X-80)/64)'
  local in_bar="between(X,80,80+64*7+39)*lt(mod(X-80,64),40)"
  local height="((60+mod($bar*97,280))*clip((N-$bar*6)/12,0,1))"
  local bar_pixel="$in_bar*gte(Y,420-$height)*lt(Y,420)"
  local grid="(eq(mod(X-60,40),0)+eq(mod(Y-20,40),0))*gt(X,60)*lt(Y,420)"
  local axis="(between(X,58,60)*between(Y,20,422)+between(Y,420,422)*between(X,58,620))"
  local curve='(260-90*sin((X-60)/70)-40*sin((X-60)/23))'
  local line="lt(abs(Y-$curve),2)*between(X,61,min(620,61+max(0,N-50)*14))"
  make_clip chart 90 "color=c=white:s=640x480:r=$rate,format=rgba,geq=r='if($line,220,if($bar_pixel,40+mod($bar*70,160)+(420-Y)*0.15,if($axis,0,if($grid,215,255))))':g='if($line,30,if($bar_pixel,60+mod($bar*50,150)+(420-Y)*0.1,if($axis,0,if($grid,215,255))))':b='if($line,40,if($bar_pixel,200-mod($bar*40,150)-(420-Y)*0.1,if($axis,0,if($grid,225,255))))':a=255,format=bgra"
}

page() {
  # The page's own rows under a fixed bar of 48: sections of 400 rows, a
  # heading, ten lines of text, a picture. Still to frame 19, 8 rows a
  # frame to 59, still to 79, 3 rows a frame to 129, then still. ld(0): the
  # section, ld(1): the row in it, ld(2): the line of text, ld(3): its row.
  local off='(8*clip(N-20,0,40)+3*clip(N-80,0,50))'
  local sec="floor((Y-48+$off)/400)" sy="mod(Y-48+$off,400)"
  local line="floor((ld(1)-60)/20)" ly="mod(ld(1)-60,20)"
  local glyph="lt(mod(floor((X-40)/7)*31+ld(2)*17+mod(X-40,7)*5+ld(3)*3,7),3)*lt(mod(X-40,7),5)*gt(mod(floor((X-40)/7)*13+ld(2)*7,9),0)"
  local text="between(ld(1),60,259)*between($ly,5,14)*between(X,40,40+7*(40+mod(ld(2)*29+ld(0)*7,40)))"
  local head="between(ld(1),14,37)*between(X,40,40+14*(12+mod(ld(0)*5,14)))*lt(mod(floor((X-40)/14)*7+floor((ld(1)-14)/3)*3+ld(0),5),3)*gt(mod(floor((X-40)/14)*11+ld(0),6),0)"
  local picture="between(ld(1),280,379)*between(X,40,359)"
  local thumb="between(X,628,635)*between(Y,52+$off*380/1200,52+$off*380/1200+60)"
  pick() {  # BAR TEXT HEAD PICTURE PAPER THUMB
    echo "0*st(0,$sec)+0*st(1,$sy)+0*st(2,$line)+0*st(3,$ly)+if(lt(Y,48),$1,if($thumb,$6,if($head,$3,if($picture,$4,if($text*$glyph,$2,$5)))))"
  }
  make_clip page 150 "color=c=white:s=640x480:r=$rate,format=rgba,geq=r='$(pick 33 60 20 "40+mod(ld(0)*90,160)+(X-40)*0.3" 255 160)':g='$(pick 37 60 80 "90+(ld(1)-280)*0.8" 255 160)':b='$(pick 41 60 180 "200-mod(ld(0)*60,150)" 255 170)':a=255,format=bgra"
}

terminal() {
  # Blocks of eight lines in 20 frames: a command typed after the prompt,
  # two characters a frame, then seven lines of output, one a frame. Thirty
  # rows of 16 pixels; once they are full, the screen scrolls a line.
  local b='floor(N/20)' t='mod(N,20)'
  local shown="(8*$b+1+clip($t-11,0,7))"
  local abs_line="(max(0,$shown-30)+floor(Y/16))"
  # ld(0): the line, ld(1): its place in its block, ld(2): its length,
  # ld(3): the characters shown of it, ld(4): the column.
  local length="if(eq(ld(1),0),14+mod(ld(0)*13,30),8+mod(ld(0)*37,64))"
  local visible="if(lt(floor(ld(0)/8),$b),ld(2),if(gt(floor(ld(0)/8),$b),0,if(eq(ld(1),0),min(12+2*$t,ld(2)),if(lte(ld(1),$t-11),ld(2),0))))"
  local glyph="lt(mod(ld(4)*31+ld(0)*17+mod(X,8)*5+mod(Y,16)*3,7),3)*lt(mod(X,8),6)*between(mod(Y,16),3,12)*gt(mod(ld(4)*13+ld(0)*7,9),0)*lt(ld(4),ld(3))"
  local cursor="eq(ld(0),8*$b)*eq(ld(4),ld(3))*(lt($t,12)+eq(mod(floor(N/8),2),0))*between(mod(Y,16),1,14)"
  pick() {  # BACKGROUND PROMPT COMMAND OUTPUT LISTING CURSOR
    echo "0*st(0,$abs_line)+0*st(1,mod(ld(0),8))+0*st(2,$length)+0*st(3,$visible)+0*st(4,floor(X/8))+if($cursor,$6,if($glyph,if(eq(ld(1),0),if(lt(ld(4),12),$2,$3),if(eq(mod(ld(0),3),1),$5,$4)),$1))"
  }
  make_clip terminal 150 "color=c=black:s=640x480:r=$rate,format=rgba,geq=r='$(pick 18 90 235 190 110 200)':g='$(pick 20 220 235 190 160 200)':b='$(pick 26 110 235 190 240 200)':a=255,format=bgra"
}

cartoon() {
  # A figure hopping to the right over two hills, two clouds drifting the
  # other way, a sun: flat colours, each shape outlined in black.
  local fx='(40+3*N)' fy='(250-abs(sin(N*PI/15))*90)'
  local body="hypot(X-$fx,Y-$fy)" eye="hypot(X-$fx-9,Y-$fy+8)"
  local cloud1="hypot((X-mod(420-N,560)+40)/2,Y-70)" cloud2="hypot((X-mod(260-2*N,560)+40)/2.5,Y-120)"
  local hill1="hypot(X-120,Y-470)" hill2="hypot(X-380,Y-500)" sun="hypot(X-400,Y-60)"
  shape() {  # DISTANCE RADIUS FILL BEHIND: the fill, outlined by 3 pixels of black
    echo "if(lt($1,$2-3),$3,if(lt($1,$2),0,$4))"
  }
  pick() {  # SKY GROUND HILL1 HILL2 SUN CLOUD BODY EYE
    local back="if(gt(Y,300),$2,$1)"
    back=$(shape "$sun" 34 "$5" "$back")
    back=$(shape "$hill2" 200 "$4" "$back")
    back=$(shape "$hill1" 190 "$3" "$back")
    back=$(shape "$cloud1" 26 "$6" "$back")
    back=$(shape "$cloud2" 22 "$6" "$back")
    back=$(shape "$body" 26 "$7" "$back")
    shape "$eye" 7 "$8" "$back"
  }
  make_clip cartoon 120 "color=c=black:s=480x360:r=$rate,format=rgba,geq=r='$(pick 120 90 110 70 255 250 240 255)':g='$(pick 190 170 200 160 210 250 120 255)':b='$(pick 240 60 80 50 40 250 40 255)':a=255,format=bgra"
}

for clip in ${@:-ui sprites lower-third particles motion slideshow spinner chart page terminal cartoon}; do
  case "$clip" in
    lower-third) lower_third ;;
    ui|sprites|particles|motion|slideshow|spinner|chart|page|terminal|cartoon) "$clip" ;;
    *) echo "corpus.sh: unknown clip '$clip'" >&2; exit 2 ;;
  esac
done
