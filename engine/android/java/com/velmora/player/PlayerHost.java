package com.velmora.player;

import android.app.Activity;
import com.velmora.standin.StandIns;

/**
 * Hosts the game's activity, as the app's own Java side does on a phone: the native code reads
 * the running activity from here. This desktop version records the default vibration instead of
 * making the phone buzz.
 */
public final class PlayerHost {
    /** The activity the game runs in; set when it is created. */
    public static Activity runningActivity = new Activity();

    private PlayerHost() {}

    /** The system's default vibration (its own duration and strength). */
    public static void vibrateDefault() {
        StandIns.enter("PlayerHost.vibrateDefault");
    }
}
