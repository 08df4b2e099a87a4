// The app's Java side of the bridge on the desktop: records requests, answers queries, delivers news.
package qd.utils;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

public final class QDUtils {
    private QDUtils() {}

    /** Answers and news into the native side; the host calls it on the GL thread only. */
    public static native void cppcallback(int result, String text, int action);

    /** One request from the native side: which call, the action code, the int value and the text. */
    public static final class Request {
        public final String call;
        public final int action;
        public final int value;
        public final String text;

        Request(String call, int action, int value, String text) {
            this.call = call;
            this.action = action;
            this.value = value;
            this.text = text;
        }
    }

    private static final List<Request> requests = new ArrayList<>();
    private static final Map<String, String> settings = new HashMap<>();

    static {
        resetSettings();
    }

    // ---------------------------------------------------------------- the three calls of the bridge

    public static void cpp_actionvoid(int action, String text) {
        record("void", action, 0, text);
    }

    public static void cpp_actionvoid_callback(int action, int value, String text) {
        record("callback", action, value, text);
        // "reply.N" = "RESULT,TEXT" answers a callback request at once, as a device dialog would.
        String reply = getSetting("reply." + action);
        if (reply != null) {
            int comma = reply.indexOf(',');
            int result = parseInt(comma < 0 ? reply : reply.substring(0, comma));
            cppcallback(result, comma < 0 ? "" : reply.substring(comma + 1), action);
        }
    }

    public static String cpp_action_retstring(int action, String text) {
        record("retstring", action, 0, text);
        return answer(action, text == null ? "" : text);
    }

    // ---------------------------------------------------------------- news from the host

    /** Delivers news or an answer to the native side (the host's GL thread). */
    public static void deliver(int result, int action, String text) {
        cppcallback(result, text, action);
    }

    // ---------------------------------------------------------------- the settings table

    /** KEY is a name (store, device, temp, ...) or an action number, whose answer it then is. */
    public static synchronized void setSetting(String key, String value) {
        if (key == null) return;
        if (!key.isEmpty() && key.chars().allMatch(Character::isDigit)) key = "answer." + key;
        if (value == null) settings.remove(key);
        else settings.put(key, value);
    }

    public static synchronized String getSetting(String key) {
        if (key != null && !key.isEmpty() && key.chars().allMatch(Character::isDigit)) key = "answer." + key;
        return settings.get(key);
    }

    public static synchronized void resetSettings() {
        settings.clear();
        settings.put("data", System.getProperty("java.io.tmpdir") + "/cradle-data/");
        settings.put("store", "GOOGLE_PLAY");
        settings.put("device", "AndroidTablet");
        settings.put("language", "CN");
        settings.put("adsize", "{728,90}");
        settings.put("os", "Android 13");
        settings.put("tillerbox", "android_tablet");
        settings.put("uptime", "0");
        settings.put("network", "Y");
        settings.put("wifi", "Y");
        settings.put("adsVisible", "N");
        settings.put("adsReallyVisible", "N");
        settings.put("moreGame", "1");
        settings.put("back", "0");
        settings.put("interstitialReady", "0");
        settings.put("deviceInfo", "\n\nDevice: AndroidTablet, Android 13");
    }

    // ---------------------------------------------------------------- what was asked (tests read it)

    public static synchronized int requestCount() {
        return requests.size();
    }

    public static synchronized String requestCall(int i) {
        return i >= 0 && i < requests.size() ? requests.get(i).call : "";
    }

    public static synchronized int requestAction(int i) {
        return i >= 0 && i < requests.size() ? requests.get(i).action : -1;
    }

    public static synchronized int requestValue(int i) {
        return i >= 0 && i < requests.size() ? requests.get(i).value : 0;
    }

    public static synchronized String requestText(int i) {
        return i >= 0 && i < requests.size() ? requests.get(i).text : "";
    }

    public static synchronized void clearRequests() {
        requests.clear();
    }

    // ---------------------------------------------------------------- internals

    private static synchronized void record(String call, int action, int value, String text) {
        requests.add(new Request(call, action, value, text == null ? "" : text));
    }

    private static int parseInt(String s) {
        try {
            return Integer.parseInt(s.trim());
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    private static String folderOf(String key, String sub) {
        String path = getSetting(key);
        if (path == null || path.isEmpty()) {
            String data = getSetting("data");
            if (!data.endsWith("/")) data += "/";
            path = data + sub;
        }
        if (!path.endsWith("/")) path += "/";
        new File(path).mkdirs();
        return path;
    }

    private static String answer(int action, String text) {
        String fixed = getSetting("answer." + action);
        if (fixed != null) return fixed;
        switch (action) {
            case 5: return folderOf("album", "album/" + text);
            case 18: return getSetting("deviceInfo");
            case 28: return listFolder(text);
            case 32: return getSetting("back");
            case 33: return getSetting("device");
            case 36: return getSetting("adsVisible");
            case 40: return folderOf("temp", "tmp/");
            case 57: return getSetting("adsReallyVisible");
            case 64: return getSetting("network");
            case 78: return getSetting("store");
            case 79: return getSetting("moreGame");
            case 80: return getSetting("uptime");
            case 102: {
                String perType = getSetting("adsize." + text);
                return perType != null ? perType : getSetting("adsize");
            }
            case 104: return getSetting("wifi");
            case 106: return getSetting("os");
            case 107: return getSetting("tillerbox");
            case 114: {
                String localized = getSetting("localized." + text);
                return localized != null ? localized : text;
            }
            case 118: return getSetting("interstitialReady");
            default: return "";
        }
    }

    // "folder|suffix": the names in folder (under the "assets" setting when relative) that end in suffix.
    private static String listFolder(String request) {
        int bar = request.lastIndexOf('|');
        String folder = bar < 0 ? request : request.substring(0, bar);
        String suffix = bar < 0 ? "" : request.substring(bar + 1);
        File dir = new File(folder);
        String assets = getSetting("assets");
        if (!dir.isAbsolute() && assets != null) dir = new File(assets, folder);
        String[] names = dir.list();
        if (names == null) return "";
        Arrays.sort(names);
        StringBuilder out = new StringBuilder();
        for (String name : names) {
            if (name.startsWith(".") || !name.endsWith(suffix) || name.indexOf('|') >= 0) continue;
            if (new File(dir, name).isDirectory()) continue;
            out.append(name).append('|');
        }
        return out.toString();
    }
}
