// The further classes of the test plug-in, each registered by its setup
// routine from the plug-in's main.
#pragma once

// "specimen" (box namespace): one attribute of each kind an attribute
// inspector tells apart.
void specimen_setup();
// "uitest" (box namespace): a user-interface box that makes each call of the
// host's user-interface part and reports what it got.
void uitest_setup();
