package android.content;

import android.os.Parcelable;
import com.velmora.standin.StandIns;
import java.util.LinkedHashMap;
import java.util.Map;

/** A description of an operation for another app, with the extras it carries. */
public class Intent implements Parcelable {
    public static final String ACTION_SEND = "android.intent.action.SEND";
    public static final String ACTION_CHOOSER = "android.intent.action.CHOOSER";
    public static final String EXTRA_TEXT = "android.intent.extra.TEXT";
    public static final String EXTRA_STREAM = "android.intent.extra.STREAM";
    public static final String EXTRA_INTENT = "android.intent.extra.INTENT";
    public static final String EXTRA_TITLE = "android.intent.extra.TITLE";
    public static final String EXTRA_INITIAL_INTENTS = "android.intent.extra.INITIAL_INTENTS";

    private String action;
    private String type;
    private final Map<String, Object> extras = new LinkedHashMap<>();

    public Intent() {
        StandIns.enter("Intent.<init>");
    }

    public Intent(String action) {
        StandIns.enter("Intent.<init>", action);
        this.action = action;
    }

    public Intent setAction(String action) {
        StandIns.enter("Intent.setAction", action);
        this.action = action;
        return this;
    }

    public Intent setType(String type) {
        StandIns.enter("Intent.setType", type);
        this.type = type;
        return this;
    }

    public Intent putExtra(String name, String value) {
        return put("Intent.putExtra(String,String)", name, value);
    }

    public Intent putExtra(String name, CharSequence value) {
        return put("Intent.putExtra(String,CharSequence)", name, value);
    }

    public Intent putExtra(String name, Parcelable value) {
        return put("Intent.putExtra(String,Parcelable)", name, value);
    }

    public Intent putExtra(String name, Parcelable[] value) {
        return put("Intent.putExtra(String,Parcelable[])", name, value);
    }

    public Intent putExtra(String name, int value) {
        return put("Intent.putExtra(String,int)", name, value);
    }

    private Intent put(String call, String name, Object value) {
        StandIns.enter(call, name, value);
        extras.put(name, value);
        return this;
    }

    /** The system's chooser around target, titled title. */
    public static Intent createChooser(Intent target, CharSequence title) {
        StandIns.enter("Intent.createChooser", target, title);
        Intent chooser = new Intent(ACTION_CHOOSER);
        chooser.extras.put(EXTRA_INTENT, target);
        if (title != null) {
            chooser.extras.put(EXTRA_TITLE, title);
        }
        return chooser;
    }

    public String getAction() {
        return action;
    }

    public String getType() {
        return type;
    }

    public boolean hasExtra(String name) {
        return extras.containsKey(name);
    }

    public String getStringExtra(String name) {
        Object value = extras.get(name);
        return value instanceof CharSequence ? value.toString() : null;
    }

    public Object getParcelableExtra(String name) {
        Object value = extras.get(name);
        return value instanceof Parcelable ? value : null;
    }

    public int getExtraCount() {
        return extras.size();
    }

    @Override
    public String toString() {
        StringBuilder text = new StringBuilder("Intent{action=").append(action);
        text.append(", type=").append(type).append(", extras={");
        boolean first = true;
        for (Map.Entry<String, Object> extra : extras.entrySet()) {
            text.append(first ? "" : ", ").append(extra.getKey()).append('=');
            text.append(StandIns.describe(extra.getValue()));
            first = false;
        }
        return text.append("}}").toString();
    }
}
