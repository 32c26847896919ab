/*
 * Builds the texts shown when a receipt fails, waits or cannot be confirmed, and wraps a text as a
 * Failure coded EPrinter. Printer names are set in curly quotes by quoted(). A job's status
 * becomes one cause. The printer's IPP reasons, mapped by printerProblem, come first; the job's
 * state stands in when none of them is known; the printer's own message is appended last.
 * Command-line variants also give the job number and the lpstat or cancel command to run.
 */
#include "printing/PrintMessages.h"

#include <QHash>

namespace {
QString quoted(const QString& printer)
{
    return QStringLiteral("“%1”").arg(printer);
}

// "the printer “X”" where the name is known; the print system's own trouble where it is not.
QString withPrinter(const QString& printer, const QString& known, const QString& unknown)
{
    // An empty name picks the text without a printer: notAnswering with an empty name gives the
    // general text, while notAnswering("A") fills %1 with “A”.
    return printer.isEmpty() ? unknown : known.arg(quoted(printer));
}

// A reason's keyword without its severity suffix.
QString keyword(QString reason)
{
    // Only the first matching suffix is removed. Both "media-jam-error" and "media-jam-report"
    // give "media-jam", while "paused" comes back unchanged.
    for (const QString& suffix :
         {QStringLiteral("-error"), QStringLiteral("-warning"), QStringLiteral("-report")}) {
        if (reason.endsWith(suffix))
            return reason.chopped(suffix.size());
    }
    return reason;
}
// Why the job did not print, or why it waits: the printer's own problem first, then the job's state, then
// what the printer last said.
QString cause(const JobStatus& status)
{
    // A known printer problem outranks the job's state. A held job on a printer reporting
    // media-empty-error is described as out of paper, not as held.
    QString cause = PrintMessages::printerProblem(status.printerReasons);
    if (cause.isEmpty()) {
        switch (status.state) {
        case JobStatus::State::Held:
            cause = QStringLiteral("打印任务被挂起");
            break;
        case JobStatus::State::Stopped:
            cause = QStringLiteral("打印机已停止");
            break;
        case JobStatus::State::Canceled:
            cause = QStringLiteral("打印任务被取消");
            break;
        case JobStatus::State::Aborted:
            cause = QStringLiteral("打印任务出错中止");
            break;
        case JobStatus::State::Completed: // handed over to another computer, which did not take it
            cause = QStringLiteral("另一台电脑没有收下小票");
            break;
        default:
            // Any state not named above falls back to whether the printer itself is stopped.
            // Otherwise the printer is taken as not responding.
            cause = status.printerStopped
                        ? QStringLiteral("打印机已停止")
                        : QStringLiteral("打印机没有回应（可能没有开机、没有连好或者正忙）");
            break;
        }
    }
    // The printer's message follows the cause in full-width parentheses, whichever branch gave the
    // cause.
    if (!status.printerMessage.isEmpty())
        cause += QStringLiteral("（%1）").arg(status.printerMessage);
    return cause;
}
} // namespace

Failure printerFailure(const QString& message)
{
    return Failure(message, QStringLiteral("EPrinter"));
}

namespace PrintMessages {

QString noDefaultPrinter()
{
    return QStringLiteral("There is no default printer currently selected");
}

QString libraryMissing(const QString& reason)
{
    return QStringLiteral(
               "提示：打印系统的程序库 libcups 打不开（%1），请安装 libcups2 软件包，小票没有打印!")
        .arg(reason);
}

QString unreachable(const QString& printer)
{
    return withPrinter(printer, QStringLiteral("提示：连接不上打印系统，打印机%1无法使用，小票没有打印!"),
                       QStringLiteral("提示：连接不上打印系统，小票没有打印!"));
}

QString notAnswering(const QString& printer)
{
    return withPrinter(printer, QStringLiteral("提示：打印系统没有响应，打印机%1无法使用，小票没有打印!"),
                       QStringLiteral("提示：打印系统没有响应，小票没有打印!"));
}

QString notAccepting(const QString& printer)
{
    return QStringLiteral("提示：打印机%1不接受打印任务，小票没有打印!").arg(quoted(printer));
}

QString refused(const QString& printer, const QString& reason)
{
    return QStringLiteral("提示：打印机%1拒绝了小票（%2），小票没有打印!").arg(quoted(printer), reason);
}

QString mixedClass(const QString& printer)
{
    // %1 is the quoted name for the sentence. %2 is the bare name, because it is typed into the
    // lpoptions command.
    return QStringLiteral("提示：打印机%1是一组打印机，其中有的有驱动、有的没有驱动，不知道该怎样打印。"
                          "请照说明用 lpoptions -p %2 -o receipt-output=escpos（或 driver）为它指定打印方式，"
                          "小票没有打印!")
        .arg(quoted(printer), printer);
}

QString forwardedUnknown(const QString& printer, const QString& target)
{
    return QStringLiteral("提示：打印机%1把小票转给%2，可是问不到那边是什么打印机（可能没有开机、网络不通"
                          "或者那边没有这台打印机），小票没有打印!")
        .arg(quoted(printer), quoted(target));
}

QString badWidth(const QString& printer, const QString& value)
{
    return QStringLiteral(
               "提示：打印机%1的设置 receipt-width=%2 不是打印头一行的点数（58 毫米纸一般是 384，"
               "80 毫米纸是 576），请照说明用 lpoptions -p %3 -o receipt-width=点数 改正，小票没有打印!")
        .arg(quoted(printer), value, printer);
}

QString didNotPrint(const QString& printer, const JobStatus& status)
{
    return QStringLiteral("提示：打印机%1没有打出小票：%2，请处理后重打!")
        .arg(quoted(printer), cause(status));
}

QString waiting(const QString& printer, const JobStatus& status)
{
    return QStringLiteral("提示：打印机%1还没有打出小票：%2。小票在队列中等待，打印机恢复后就会打出；"
                          "继续等待就请不要重打，取消这张小票后才可以重打!")
        .arg(quoted(printer), cause(status));
}

QString waitingAtCommandLine(const QString& printer, const JobStatus& status, int job)
{
    // The two-argument arg fills %1 and %2 in one pass. The following arg(job) then fills the
    // lowest placeholder left, %3, at both of its places.
    return QStringLiteral(
               "提示：打印机%1还没有打出小票：%2。小票在队列中等待（打印任务 %3），打印机恢复后就会打出，"
               "请不要重打；不要它了就运行 cancel %3，取消以后才可以重打!")
        .arg(quoted(printer), cause(status))
        .arg(job);
}

QString keepWaiting()
{
    return QStringLiteral("继续等待");
}

QString cancelReceipt()
{
    return QStringLiteral("取消这张小票");
}

QString printedBeforeCancelled(const QString& printer)
{
    return QStringLiteral("提示：打印机%1在取消之前已经打出了这张小票，请不要重打!").arg(quoted(printer));
}

QString notCancelled(const QString& printer)
{
    return QStringLiteral("提示：没能取消打印机%1上的这张小票，打印机恢复后它可能还会打出，请查看打印机!")
        .arg(quoted(printer));
}

QString unconfirmed(const QString& printer)
{
    return QStringLiteral("提示：打印系统没有留下这张小票的结果，不能确认打印机%1是否打出了小票，"
                          "请查看打印机：没有打出就请重打!")
        .arg(quoted(printer));
}

QString subscriptionRefused(const QString& status)
{
    return QStringLiteral("提示：打印系统不让程序登记小票打完的消息（%1）。打印系统保留打印记录时，程序照样能确认小票"
                          "是否打出；不保留时就不能确认了。请管理员调大 /etc/cups/cupsd.conf 里的 MaxSubscriptions"
                          "（见说明书）。这张小票照常打印!")
        .arg(status);
}

QString lostFarAway(const QString& printer, const QStringList& reasons)
{
    return QStringLiteral("提示：打印机%1把小票转给了另一台电脑，那边没有留下这张小票的结果（%2），"
                          "不能确认是否打出了小票，请查看那台打印机：没有打出就请重打!")
        .arg(quoted(printer), reasons.join(QStringLiteral("，")));
}

QString silent(const QString& printer)
{
    return QStringLiteral("提示：打印系统没有响应，还不能确认打印机%1是否打出了小票。程序会一直查看，"
                          "继续等待就请不要重打，取消这张小票后才可以重打!")
        .arg(quoted(printer));
}

QString silentAtCommandLine(const QString& printer, int job)
{
    return QStringLiteral(
               "提示：打印系统没有响应，还不能确认打印机%1是否打出了小票（打印任务 %2）。请不要重打："
               "打印系统恢复后用 lpstat -W all -o 查看它打出没有；不要它了就运行 cancel %2，"
               "取消以后才可以重打!")
        .arg(quoted(printer))
        .arg(job);
}

QString stillPrintingAtCommandLine(const QString& printer, int job, int waitedSeconds)
{
    return QStringLiteral("提示：打印机%1等了 %2 秒还没有打完（打印任务 %3），它可能还会打出。请不要重打："
                          "稍后用 lpstat -W all -o 查看它打出没有；不要它了就运行 cancel %3，取消以后才可以重打!")
        .arg(quoted(printer))
        .arg(waitedSeconds)
        .arg(job);
}

QString queueDeleted(const QString& printer)
{
    return QStringLiteral("提示：打印机%1已被删除，小票没有打印!").arg(quoted(printer));
}

QString printingInProgress()
{
    return QStringLiteral("Printing in progress");
}

QString receiptLabel(const QString& student, const QString& total)
{
    const QString name = QStringLiteral("学生%1").arg(quoted(student));
    // With no total, only the student part is used. Otherwise the total is appended as given, so a
    // total of "12.50" yields the name, the total label and 12.50.
    return total.isEmpty() ? name : name + QStringLiteral("，合计金额 ") + total;
}

QString aboutReceipt(const QString& label, const QString& message)
{
    // An empty label leaves the message as it is; otherwise the label heads the message on its own
    // line.
    return label.isEmpty() ? message : QStringLiteral("这张小票：%1\n").arg(label) + message;
}

QString notDrawn()
{
    return QStringLiteral("提示：小票没有生成，没有打印!");
}

QString printerProblem(const QStringList& reasons)
{
    // Built once, at the first call. The keys are reason keywords without their severity suffix,
    // so a -warning or -report of a listed problem counts as well as an -error.
    static const QHash<QString, QString> problems{
        {QStringLiteral("media-empty"), QStringLiteral("缺纸")},
        {QStringLiteral("media-needed"), QStringLiteral("缺纸")},
        {QStringLiteral("media-jam"), QStringLiteral("卡纸")},
        {QStringLiteral("door-open"), QStringLiteral("打印机盖开着")},
        {QStringLiteral("cover-open"), QStringLiteral("打印机盖开着")},
        {QStringLiteral("offline"), QStringLiteral("打印机离线")},
        {QStringLiteral("paused"), QStringLiteral("打印机已暂停")},
        {QStringLiteral("shutdown"), QStringLiteral("打印机已关闭")},
        {QStringLiteral("connecting-to-device"), QStringLiteral("连接不上打印机（可能没有开机或没有连好）")},
    };
    QStringList causes;
    // Take the reasons media-empty-error, media-needed-warning, toner-low-report and fuser-error.
    // The first two both give the out-of-paper text. toner-low-report is dropped, since it is
    // unlisted and not an error. fuser-error is kept raw with its suffix, since an unlisted reason
    // is reported only when it is an error.
    for (const QString& reason : reasons) {
        const QString known = problems.value(keyword(reason));
        if (!known.isEmpty())
            causes.append(known);
        else if (reason.endsWith(QStringLiteral("-error")))
            causes.append(reason);
    }
    // Removing duplicates keeps first occurrences in order, so the example above becomes the
    // out-of-paper text and fuser-error joined by a full-width comma. No reasons give an empty
    // string, which lets cause() fall back to the job's state.
    causes.removeDuplicates();
    return causes.join(QStringLiteral("，"));
}

} // namespace PrintMessages
