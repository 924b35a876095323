/music/one.mp3
/music/two.mp3
relative-not-taken.mp3
