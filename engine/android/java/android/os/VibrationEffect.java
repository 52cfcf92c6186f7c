package android.os;

import com.velmora.standin.StandIns;

/** A vibration pattern; only the one-shot kind. */
public final class VibrationEffect {
    public static final int DEFAULT_AMPLITUDE = -1;

    private final long milliseconds;
    private final int amplitude;

    private VibrationEffect(long milliseconds, int amplitude) {
        this.milliseconds = milliseconds;
        this.amplitude = amplitude;
    }

    /** One pulse; checks its arguments as the system does. */
    public static VibrationEffect createOneShot(long milliseconds, int amplitude) {
        StandIns.enter("VibrationEffect.createOneShot", milliseconds, amplitude);
        if (milliseconds <= 0) {
            throw new IllegalArgumentException(
                    "one-shot duration must be positive, got " + milliseconds);
        }
        if (amplitude != DEFAULT_AMPLITUDE && (amplitude < 1 || amplitude > 255)) {
            throw new IllegalArgumentException(
                    "amplitude must be DEFAULT_AMPLITUDE or in [1, 255], got " + amplitude);
        }
        return new VibrationEffect(milliseconds, amplitude);
    }

    @Override
    public String toString() {
        return "OneShot(" + milliseconds + "ms, amplitude " + amplitude + ")";
    }
}
