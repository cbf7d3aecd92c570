/*
 * Runs a small SMTP server on the loopback interface for tests: a mail client connects to port(),
 * and the test then reads what arrived through mails(). The constructor binds the socket and
 * starts a thread. On that thread serve accepts one connection at a time and hands it to talk.
 * talk answers each command and, at the end of each DATA, appends the gathered Mail to a list it
 * shares with the test under m_mutex.
 */
#pragma once

// A small SMTP server on 127.0.0.1 for tests: it takes mail (AUTH PLAIN or
// LOGIN accepted, STARTTLS not offered) and keeps each message as received.

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

class SmtpReceiver
{
public:
    struct Mail
    {
        QByteArray from;
        QList<QByteArray> to;
        QByteArray data; // headers and body, as sent (dot-stuffing undone)
        bool authenticated = false;
    };

    SmtpReceiver()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Value-initialised, so sin_port is 0 and the system picks a free port; getsockname below
        // reads the chosen port back into addr.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listener, 4);
        socklen_t length = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        // Started last, once m_listener and m_port are set, because serve uses the listener at
        // once.
        m_thread = std::thread([this] { serve(); });
    }
    ~SmtpReceiver()
    {
        // Shutting the listener down makes the blocked accept fail, so serve returns and the join
        // can finish; m_stop ends the loop if accept had just returned a connection.
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    SmtpReceiver(const SmtpReceiver &) = delete;
    SmtpReceiver &operator=(const SmtpReceiver &) = delete;

    int port() const { return m_port; }
    // Returns a copy taken under the lock, so the test can read while the server thread is still
    // appending.
    QList<Mail> mails() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_mails;
    }

private:
    void serve()
    {
        while (!m_stop) {
            // Connections are served one after another, so a second client waits in the backlog
            // until the first quits or leaves.
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            talk(fd);
            ::close(fd);
        }
    }

    // MSG_NOSIGNAL keeps a reply to a peer that has already closed from raising SIGPIPE.
    static void say(int fd, const QByteArray &line)
    {
        const QByteArray bytes = line + "\r\n";
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

    // The next line without its CRLF; empty and `gone` when the other side left.
    static QByteArray readLine(int fd, QByteArray &buffer, bool &gone)
    {
        // Bytes past the first CRLF stay in buffer for the next call. With "EHLO a\r\nQUIT\r\n"
        // arriving in one recv, the first call returns "EHLO a" and the second returns "QUIT"
        // without reading again.
        while (!buffer.contains("\r\n")) {
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                gone = true;
                return {};
            }
            buffer.append(chunk, n);
        }
        const qsizetype end = buffer.indexOf("\r\n");
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 2);
        return line;
    }

    void talk(int fd)
    {
        QByteArray buffer;
        bool gone = false;
        Mail mail;
        say(fd, "220 loopback ESMTP");
        while (!gone) {
            const QByteArray line = readLine(fd, buffer, gone);
            // Only the first word counts, upper-cased, so "mail from:<a@b>" is taken as MAIL.
            const QByteArray verb = line.split(' ').first().toUpper();
            if (gone)
                break;
            if (verb == "EHLO") {
                say(fd, "250-loopback");
                say(fd, "250-AUTH PLAIN");
                say(fd, "250 8BITMIME");
            } else if (verb == "HELO") {
                say(fd, "250 loopback");
            } else if (verb == "AUTH") {
                // PLAIN with the credentials on the line, or asked for.
                if (line.split(' ').size() < 3) {
                    // A two-word line such as "AUTH PLAIN" or "AUTH LOGIN" gets one empty 334
                    // prompt, and the client's next line is read and dropped. A third word means
                    // the credentials came on the AUTH line. None are checked.
                    say(fd, "334 ");
                    readLine(fd, buffer, gone);
                }
                mail.authenticated = true;
                say(fd, "235 ok");
            } else if (verb == "MAIL") {
                // Keeps everything after the first colon, trimmed, so "MAIL FROM: <a@b>" gives
                // "<a@b>" with its brackets.
                mail.from = line.mid(line.indexOf(':') + 1).trimmed();
                say(fd, "250 ok");
            } else if (verb == "RCPT") {
                // Each RCPT adds one recipient; duplicates are kept.
                mail.to << line.mid(line.indexOf(':') + 1).trimmed();
                say(fd, "250 ok");
            } else if (verb == "DATA") {
                say(fd, "354 go on");
                for (;;) {
                    const QByteArray body = readLine(fd, buffer, gone);
                    if (gone || body == ".")
                        break;
                    // A line starting with ".." loses one dot, so "..x" is stored as ".x". A line
                    // holding a single dot ends the message, and each stored line gets its CRLF
                    // back.
                    mail.data += (body.startsWith("..") ? body.mid(1) : body) + "\r\n";
                }
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_mails << mail;
                }
                // Starts the next transaction empty, authenticated included, so a second message
                // on the same connection is marked authenticated only after another AUTH.
                mail = Mail{};
                say(fd, "250 queued");
            } else if (verb == "QUIT") {
                say(fd, "221 bye");
                return;
            } else {
                // Any other command, RSET included, is only acknowledged and leaves the gathered
                // sender and recipients as they are.
                say(fd, "250 ok");
            }
        }
    }

    int m_listener = -1;
    int m_port = 0;
    // Atomic because the destructor writes it on the test's thread while serve reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<Mail> m_mails;
};
