package android.app;

import android.content.Context;
import android.content.Intent;
import android.os.Vibrator;
import com.velmora.standin.StandIns;

/** The screen the game runs in. */
public class Activity extends Context {
    private final Application application = new Application();
    private final Vibrator vibrator = new Vibrator();

    @Override
    public Object getSystemService(String name) {
        StandIns.enter("Activity.getSystemService", name);
        return VIBRATOR_SERVICE.equals(name) ? vibrator : null;
    }

    @Override
    public Context getApplicationContext() {
        StandIns.enter("Activity.getApplicationContext");
        return application;
    }

    @Override
    public String getPackageName() {
        return StandIns.packageName();
    }

    @Override
    public void startActivity(Intent intent) {
        StandIns.enter("Activity.startActivity", intent);
        StandIns.started(intent);
    }

    @Override
    public String toString() {
        return "Activity";
    }
}
