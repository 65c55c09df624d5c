// The quiz controller's operation names, shared by its method table, its timed calls and the
// remote calls that other devices receive under the same names.
#pragma once

namespace qm::quiz_op {

// Received from the network.
inline constexpr char Client_Receive_Question[] = "Client_Receive_Question";
inline constexpr char Client_Receive_Counter[] = "Client_Receive_Counter";
inline constexpr char Client_Receive_TimeFinished[] = "Client_Receive_TimeFinished";
inline constexpr char Receive_Scores[] = "Receive_Scores";
inline constexpr char Server_Client_Receive_EndQuiz[] = "Server_Client_Receive_EndQuiz";
inline constexpr char RestartNetworkGame[] = "RestartNetworkGame";
// The game where everyone answers: a student's own order of the answers with none marked right,
// a student's answer (its position) to the host, how many answered, and a student's own reveal.
inline constexpr char Client_Receive_OpenQuestion[] = "Client_Receive_OpenQuestion";
inline constexpr char Server_Receive_Answer[] = "Server_Receive_Answer";
inline constexpr char Client_Receive_AnswerCount[] = "Client_Receive_AnswerCount";
inline constexpr char Client_Receive_Reveal[] = "Client_Receive_Reveal";

// Timed steps of a turn and of a level.
inline constexpr char Show_Result_In_Server_And_Clients[] = "Show_Result_In_Server_And_Clients";
inline constexpr char GoToNextQuestion[] = "GoToNextQuestion";
inline constexpr char DrawFirstQuestion[] = "DrawFirstQuestion";
inline constexpr char SendEndQuiz[] = "SendEndQuiz";
inline constexpr char IncreaseOneToScore[] = "IncreaseOneToScore";
inline constexpr char DecreaseOneToScore[] = "DecreaseOneToScore";
inline constexpr char ShowWindowFailed[] = "ShowWindowFailed";

}  // namespace qm::quiz_op
