package android.content;

/** What the app can ask of the system. */
public abstract class Context {
    public static final String VIBRATOR_SERVICE = "vibrator";

    public abstract Object getSystemService(String name);

    public abstract Context getApplicationContext();

    public abstract String getPackageName();

    public abstract void startActivity(Intent intent);
}
