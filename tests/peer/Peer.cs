// The interoperability peer: the game's records declared as a Mono assembly named "Quillmark"
// would declare them, serialised with the platform's own BinaryFormatter.
//
//   mono Quillmark.exe fixtures DIR        writes bank.db, questions.qen, empty.qen, report.rpt
//   mono Quillmark.exe dump FILE           prints the values of a stream in the canonical form
//   mono Quillmark.exe bench Q S A REPS DIR
//        times serialise/deserialise of a Q-question bank and an S-student x A-answer report
//        in memory, prints "<op> <median ms>" lines, and leaves the streams in DIR
//
// Built twice: as written here, and with -define:VALUE_PLAYERS, where Player_data is a struct
// like the other records (a reader of that kind must find every player's answers too).
//
// The canonical form is the one tests/peer/canonical.h prints for the same records; keep the
// two in step.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[Serializable]
public class QuestionsList {
    [Serializable]
    public struct Question_Data {
        public string question, answer1, answer2, answer3, answer4;
        public int time;
    }
}

[Serializable]
public class ButtonsList {
    [Serializable]
    public struct Btn_Data {
        public string question, answer1, answer2, answer3, answer4;
        public int time;
    }
}

[Serializable]
public class NetworkManager {
    [Serializable]
#if VALUE_PLAYERS
    public struct Player_data {
#else
    public class Player_data {
#endif
        public int id;
        public string name;
        public List<Question_form> Questions;
    }

    [Serializable]
    public struct Question_form {
        public string question, rightAnswer, myAnswer;
        public int score;
    }
}

public static class Peer {
    static int Main(string[] args) {
        CultureInfo.DefaultThreadCurrentCulture = CultureInfo.InvariantCulture;
        System.Threading.Thread.CurrentThread.CurrentCulture = CultureInfo.InvariantCulture;
        try {
            if (args.Length == 2 && args[0] == "fixtures") return WriteFixtures(args[1]);
            if (args.Length == 2 && args[0] == "dump") return Dump(args[1]);
            if (args.Length == 6 && args[0] == "bench") return Bench(args);
        } catch (Exception e) {
            Console.Error.WriteLine(e.GetType().Name + ": " + e.Message);
            return 1;
        }
        Console.Error.WriteLine("usage: Quillmark.exe fixtures DIR | dump FILE | bench Q S A REPS DIR");
        return 2;
    }

    // ---- fixtures: mirrored value by value in tests/peer/fixtures.h ----

    // Built at run time so that equal texts are separate objects unless shared on purpose.
    static string Repeat(string unit, int count) {
        var sb = new StringBuilder();
        for (int i = 0; i < count; i++) sb.Append(unit);
        return sb.ToString();
    }

    // Exactly `bytes` UTF-8 bytes: a digit pattern, so a misplaced length shows in the values.
    static string OfBytes(int bytes) {
        var sb = new StringBuilder();
        for (int i = 0; i < bytes; i++) sb.Append((char)('0' + i % 10));
        return sb.ToString();
    }

    static QuestionsList.Question_Data Q(string q, string a1, string a2, string a3, string a4,
                                         int time) {
        var d = new QuestionsList.Question_Data();
        d.question = q; d.answer1 = a1; d.answer2 = a2; d.answer3 = a3; d.answer4 = a4;
        d.time = time;
        return d;
    }

    static ButtonsList.Btn_Data B(string q, string a1, string a2, string a3, string a4, int time) {
        var d = new ButtonsList.Btn_Data();
        d.question = q; d.answer1 = a1; d.answer2 = a2; d.answer3 = a3; d.answer4 = a4;
        d.time = time;
        return d;
    }

    static NetworkManager.Question_form F(string q, string right, string mine, int score) {
        var f = new NetworkManager.Question_form();
        f.question = q; f.rightAnswer = right; f.myAnswer = mine; f.score = score;
        return f;
    }

    static NetworkManager.Player_data P(int id, string name, List<NetworkManager.Question_form> qs) {
        var p = new NetworkManager.Player_data();
        p.id = id; p.name = name; p.Questions = qs;
        return p;
    }

    static List<QuestionsList.Question_Data> FixtureBank() {
        string shared = Repeat("shared ", 2);  // one object, used twice
        var bank = new List<QuestionsList.Question_Data>(7);  // capacity 7 > size 3
        bank.Add(Q("What is 2+2?", "4", shared, "5", "22", 10));
        bank.Add(Q("ما عاصمة مصر؟", "القاهرة", null, "", shared, 30));
        bank.Add(Q(OfBytes(128), OfBytes(127), OfBytes(16383), OfBytes(16384),
                   Repeat("ب", 100), int.MinValue));
        return bank;
    }

    static List<ButtonsList.Btn_Data> FixtureQuestionFile() {
        var list = new List<ButtonsList.Btn_Data>();
        list.Add(B("Pick \"one\" | or, two", "a\r\nb", "\U0001F600", null, "=1+1", int.MaxValue));
        list.Add(B("", null, null, null, null, 0));
        return list;
    }

    static List<NetworkManager.Player_data> FixtureReport() {
        var answers = new List<NetworkManager.Question_form>();
        answers.Add(F("What is 2+2?", "4", "4", 10));
        answers.Add(F("ما عاصمة مصر؟", "القاهرة", "الجيزة", -10));
        answers.Add(F("Capital of France?", "Paris", null, -10));
        var long_answers = new List<NetworkManager.Question_form>();
        long_answers.Add(F(OfBytes(16384), Repeat("ب", 100), "", 10));
        var report = new List<NetworkManager.Player_data>();
        report.Add(P(1, "Teacher", answers));
        report.Add(P(2, "أحمد", answers));  // shares one list with the teacher
        report.Add(P(3, null, null));
        report.Add(P(4, "", new List<NetworkManager.Question_form>()));
        report.Add(P(5, "Sara", new List<NetworkManager.Question_form>()));
        report.Add(P(-7, "Omar", long_answers));
        return report;
    }

    static void Save(string path, object graph) {
        using (var f = File.Create(path)) new BinaryFormatter().Serialize(f, graph);
    }

    static int WriteFixtures(string dir) {
        Save(Path.Combine(dir, "bank.db"), FixtureBank());
        Save(Path.Combine(dir, "questions.qen"), FixtureQuestionFile());
        Save(Path.Combine(dir, "empty.qen"), new List<ButtonsList.Btn_Data>());
        Save(Path.Combine(dir, "report.rpt"), FixtureReport());
        return 0;
    }

    // ---- dump: the canonical text form ----

    static string Text(string s) {
        if (s == null) return "null";
        var sb = new StringBuilder("\"");
        foreach (char c in s) {
            if (c == '"' || c == '\\') sb.Append('\\').Append(c);
            else if (c < 0x20) sb.Append("\\u").Append(((int)c).ToString("x4"));
            else sb.Append(c);
        }
        return sb.Append('"').ToString();
    }

    static string Fields(string q, string a1, string a2, string a3, string a4, int time) {
        return "question=" + Text(q) + " answer1=" + Text(a1) + " answer2=" + Text(a2) +
               " answer3=" + Text(a3) + " answer4=" + Text(a4) + " time=" + time;
    }

    static int Dump(string path) {
        object root;
        using (var f = File.OpenRead(path)) root = new BinaryFormatter().Deserialize(f);
        var out_ = new StreamWriter(Console.OpenStandardOutput(), new UTF8Encoding(false));
        out_.NewLine = "\n";
        if (root is List<QuestionsList.Question_Data>) {
            var list = (List<QuestionsList.Question_Data>)root;
            out_.WriteLine("bank " + list.Count);
            foreach (var q in list)
                out_.WriteLine(Fields(q.question, q.answer1, q.answer2, q.answer3, q.answer4, q.time));
        } else if (root is List<ButtonsList.Btn_Data>) {
            var list = (List<ButtonsList.Btn_Data>)root;
            out_.WriteLine("questions " + list.Count);
            foreach (var q in list)
                out_.WriteLine(Fields(q.question, q.answer1, q.answer2, q.answer3, q.answer4, q.time));
        } else if (root is List<NetworkManager.Player_data>) {
            var list = (List<NetworkManager.Player_data>)root;
            out_.WriteLine("report " + list.Count);
            // Lists are labelled by first appearance, so sharing is part of the values compared.
            var seen = new List<List<NetworkManager.Question_form>>();
            foreach (var p in list) {
                string label = "null";
                if (p.Questions != null) {
                    int k = seen.FindIndex(l => Object.ReferenceEquals(l, p.Questions));
                    if (k < 0) { k = seen.Count; seen.Add(p.Questions); }
                    label = "list" + k + " count=" + p.Questions.Count;
                }
                out_.WriteLine("player id=" + p.id + " name=" + Text(p.name) + " questions=" + label);
                if (p.Questions == null) continue;
                foreach (var a in p.Questions)
                    out_.WriteLine("  answer question=" + Text(a.question) + " rightAnswer=" +
                                   Text(a.rightAnswer) + " myAnswer=" + Text(a.myAnswer) +
                                   " score=" + a.score);
            }
        } else {
            Console.Error.WriteLine("unexpected root " + root.GetType().FullName);
            return 1;
        }
        out_.Flush();
        return 0;
    }

    // ---- bench: mirrored in bench/nrbf_bench.cpp ----

    static List<QuestionsList.Question_Data> BenchBank(int count) {
        var bank = new List<QuestionsList.Question_Data>();
        for (int i = 0; i < count; i++) {
            if (i % 3 == 0)
                bank.Add(Q("سؤال رقم " + i + " عن الجغرافيا؟", "الجواب الصحيح " + i,
                           "خطأ أول " + i, "خطأ ثان " + i, "خطأ ثالث " + i, 10 + i % 50));
            else
                bank.Add(Q("Question " + i + ": which of these is the right answer?",
                           "Right answer " + i, "Wrong answer A " + i, "Wrong answer B " + i,
                           "Wrong answer C " + i, 10 + i % 50));
        }
        return bank;
    }

    static List<NetworkManager.Player_data> BenchReport(int students, int answers) {
        var report = new List<NetworkManager.Player_data>();
        for (int s = 0; s < students; s++) {
            var qs = new List<NetworkManager.Question_form>();
            for (int j = 0; j < answers; j++) {
                bool right = (s + j) % 3 != 0;
                qs.Add(F("Question " + j + ": which of these is the right answer?",
                         "Right answer " + j, right ? "Right answer " + j : "Wrong answer A " + j,
                         right ? 10 : -10));
            }
            report.Add(P(s + 2, "Student " + s, qs));
        }
        return report;
    }

    static double Median(List<double> xs) {
        xs.Sort();
        int n = xs.Count;
        return n % 2 == 1 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
    }

    static void Time(string name, object graph, int reps, string file) {
        var bf = new BinaryFormatter();
        byte[] bytes = null;
        var writes = new List<double>();
        var reads = new List<double>();
        for (int r = 0; r <= reps; r++) {  // the first round warms the JIT and is not counted
            var sw = Stopwatch.StartNew();
            var ms = new MemoryStream();
            bf.Serialize(ms, graph);
            bytes = ms.ToArray();
            double w = sw.Elapsed.TotalMilliseconds;
            sw.Restart();
            object back = bf.Deserialize(new MemoryStream(bytes));
            double rd = sw.Elapsed.TotalMilliseconds;
            if (back == null) throw new Exception("nothing read");
            if (r > 0) { writes.Add(w); reads.Add(rd); }
        }
        File.WriteAllBytes(file, bytes);
        Console.WriteLine(name + "_write " + Median(writes).ToString("R"));
        Console.WriteLine(name + "_read " + Median(reads).ToString("R"));
        Console.WriteLine(name + "_bytes " + bytes.Length);
    }

    static int Bench(string[] args) {
        int questions = int.Parse(args[1]), students = int.Parse(args[2]);
        int answers = int.Parse(args[3]), reps = int.Parse(args[4]);
        Time("bank", BenchBank(questions), reps, Path.Combine(args[5], "bank.db"));
        Time("report", BenchReport(students, answers), reps, Path.Combine(args[5], "report.rpt"));
        return 0;
    }
}
