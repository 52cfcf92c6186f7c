package android.app;

import android.content.Context;
import android.content.Intent;
import com.velmora.standin.StandIns;

/** The app's process-wide context. */
public class Application extends Context {
    @Override
    public Object getSystemService(String name) {
        StandIns.enter("Application.getSystemService", name);
        return null;
    }

    @Override
    public Context getApplicationContext() {
        return this;
    }

    @Override
    public String getPackageName() {
        return StandIns.packageName();
    }

    @Override
    public void startActivity(Intent intent) {
        StandIns.enter("Application.startActivity", intent);
        StandIns.started(intent);
    }

    @Override
    public String toString() {
        return "Application";
    }
}
