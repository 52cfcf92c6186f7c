package android.os;

import com.velmora.standin.StandIns;

/** The system vibrator service. */
public class Vibrator {
    public boolean hasVibrator() {
        return true;
    }

    /** The call of API level 25 and below. */
    public void vibrate(long milliseconds) {
        StandIns.enter("Vibrator.vibrate", milliseconds);
    }

    /** The call of API level 26 and above. */
    public void vibrate(VibrationEffect effect) {
        StandIns.enter("Vibrator.vibrate", effect);
    }
}
