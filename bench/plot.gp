# Time per call against n for the walking and destroying patterns, and time per visited
# node of the depth-first walk, one panel each.
# Called by scripts/bench.sh: gnuplot -e "dir='DATA_DIR'; out='FILE.png'" bench/plot.gp
set terminal pngcairo size 1500,1040 font "sans,10"
set output out
set termoption noenhanced
set logscale xy
set xrange [800:100000]
set key top left Left reverse font ",9" box opaque
set style line 1 lc rgb "#8e24aa" lw 3 pt 7
set style line 2 lc rgb "#2e7d32" lw 1.5 pt 5
set style line 3 lc rgb "#1565c0" lw 1.5 pt 9
set style line 4 lc rgb "#ef6c00" lw 1.5 pt 11
set style line 6 lc rgb "#2e7d32" lw 1.5 dt 3
set style line 7 lc rgb "#ef6c00" lw 1.5 dt 3
set style line 8 lc rgb "#8e24aa" lw 1.5 dt 3
set grid
set xlabel "children under one node (n)"
set ylabel "time per call (ns)"
set multiplot layout 2,2 title "Vornik against GNode, pugixml and cJSON (best of the run's repetitions)"

f(p, l) = sprintf("%s/%s-%s.dat", dir, p, l)

set title "Walking: child i for i = 0 .. n-1"
set yrange [1:1e6]
plot f("walk_index", "vornik") w lp ls 1 t "Vornik GetChild(i)", \
     f("walk_index", "gnode") w lp ls 2 t "GNode g_node_nth_child(i)", \
     f("walk_index", "cjson") w lp ls 4 t "cJSON GetArrayItem(i)", \
     f("walk_siblings", "pugixml") w lp ls 3 t "pugixml next_sibling (no index)", \
     f("walk_siblings", "gnode") w l ls 6 t "GNode ->next", \
     f("walk_siblings", "cjson") w l ls 7 t "cJSON ->next", \
     f("walk_siblings", "vornik") w l ls 8 t "Vornik GetNext"

set title "Destroying from the last child"
plot f("destroy_last", "vornik") w lp ls 1 t "Vornik", \
     f("destroy_last", "gnode") w lp ls 2 t "GNode (last child found by a walk)", \
     f("destroy_last", "pugixml") w lp ls 3 t "pugixml", \
     f("destroy_last", "cjson") w lp ls 4 t "cJSON"

set title "Destroying from the first child"
set yrange [1:1000]
plot f("destroy_first", "vornik") w lp ls 1 t "Vornik", \
     f("destroy_first", "gnode") w lp ls 2 t "GNode", \
     f("destroy_first", "pugixml") w lp ls 3 t "pugixml", \
     f("destroy_first", "cjson") w lp ls 4 t "cJSON"

set title "Depth-first walk by index: n children, each with 3 children"
set xrange [8000:800000]
set yrange [1:1e6]
set xlabel "children of the top node (n)"
set ylabel "time per visited node (ns)"
plot f("walk_depth_first", "vornik") w lp ls 1 t "Vornik Childs + GetChild(i)", \
     f("walk_depth_first", "gnode") w lp ls 2 t "GNode g_node_nth_child(i)", \
     f("walk_depth_first", "cjson") w lp ls 4 t "cJSON GetArrayItem(i)", \
     f("walk_depth_first", "pugixml") w lp ls 3 t "pugixml next_sibling (no index)"
unset multiplot
