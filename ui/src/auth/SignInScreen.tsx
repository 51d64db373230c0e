import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Box, Button, Center, PinInput, Stack, Text, TextInput, useComputedColorScheme } from "@mantine/core";
import { CircleArrowRight, Mail, MailWarning, WifiOff } from "lucide-react";
import { invoke } from "../native";
import { settings } from "../settings";
import { LoyaltyForm } from "../loyalty/LoyaltyForm";
import { LinkButton } from "../shell/LinkButton";
import { openLink } from "../shell/openLink";
import { focusScreen, useScreenFocus } from "../shell/screenFocus";
import { UpdateNotice } from "../shell/UpdateNotice";
import { authClient as defaultClient, type AuthClient } from "./authClient";
import { SERVER_UNREACHABLE, sendFailureMessage } from "./sendMessages";
import { useCountdown } from "./useCountdown";
import { isOnline, type NetworkStatus } from "./useNetworkStatus";
import { FAILED_TO_VERIFY, verifyMessage } from "./verifyMessages";
import logoLight from "../assets/logomark-light.png";
import logoDark from "../assets/logomark-dark.png";

export interface SignInScreenProps {
  networkStatus: NetworkStatus | null;
  updateReady: boolean;
  installAndRelaunch: () => void;
  client?: AuthClient;
}

// Opened by the page itself rather than left to the window's link handling, so a browser that
// does not open is reported.
function NewWindowLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a
      href={href}
      target="_blank"
      rel="noreferrer"
      className="underlined-link"
      onClick={(e) => {
        e.preventDefault();
        void openLink(href);
      }}
    >
      {children}
    </a>
  );
}

const INPUT_ROW_HEIGHT = 25;

// A digit typed into a filled code box replaces its digit wherever the caret is; a click may
// have put the caret before the old digit, and the box keeps only one.
function replaceDigit(e: KeyboardEvent<HTMLDivElement>) {
  const box = e.target;
  if (box instanceof HTMLInputElement && /^[0-9]$/.test(e.key) && box.value !== "") box.select();
}

export function SignInScreen({
  networkStatus,
  updateReady,
  installAndRelaunch,
  client = defaultClient,
}: SignInScreenProps) {
  const [email, setEmail] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const [code, setCode] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [emailError, setEmailError] = useState(false);
  const [tooManyAttempts, setTooManyAttempts] = useState(false);
  const [identityStored, setIdentityStored] = useState(false);
  const [loyalty, setLoyalty] = useState(false);
  // A new round of code boxes after a resend: empty, with the focus in the first.
  const [codeRound, setCodeRound] = useState(0);
  const countdown = useCountdown();
  const errorTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const scheme = useComputedColorScheme("light");
  const online = isOnline(networkStatus);
  const screen = useRef<HTMLDivElement>(null);

  // Each step starts in its first field: the e-mail field, the first code box, the order number.
  useScreenFocus(screen, loyalty ? "loyalty" : codeSent ? "code" : "email");
  // The e-mail field is disabled while offline; back online, it takes the focus nobody holds.
  useEffect(() => {
    if (online) focusScreen(screen.current, true);
  }, [online]);

  useEffect(() => {
    let live = true;
    invoke("read_user_identity_command").then(
      () => live && setIdentityStored(true),
      () => live && setIdentityStored(false),
    );
    return () => {
      live = false;
      clearTimeout(errorTimer.current);
    };
  }, []);

  const sendCode = async () => {
    setMessage(null);
    setTooManyAttempts(false);
    let failure: string | null;
    try {
      failure = sendFailureMessage(await client.sendVerificationOtp(email));
    } catch {
      failure = SERVER_UNREACHABLE;
    }
    if (failure === null) {
      countdown.start();
      setCodeSent(true);
      return;
    }
    setMessage(failure);
    setEmailError(true);
    clearTimeout(errorTimer.current);
    errorTimer.current = setTimeout(() => setEmailError(false), 500);
    setCodeSent(false);
    countdown.reset();
  };

  // Reads of the session are held from the verification until the identity is stored and read
  // back: a read in between would carry no token and sign the page out again.
  const verifyCode = () =>
    client.holdingReads(async () => {
      let answer;
      try {
        answer = await client.signInEmailOtp(email, code);
      } catch {
        setMessage(FAILED_TO_VERIFY);
        return;
      }
      if (answer.data) {
        setMessage(null);
        const user = answer.data.user;
        if (!user) return;
        try {
          await invoke("save_user_identity_command", {
            request: { userId: user.id, email: user.email, token: answer.data.token },
          });
          await client.fetchSessionFresh();
        } catch (e) {
          console.error("Failed to finish sign-in:", e instanceof Error ? e.message : String(e));
        }
        return;
      }
      if (answer.error) {
        setMessage(verifyMessage(answer.error.code));
        if (answer.error.code === "TOO_MANY_ATTEMPTS") setTooManyAttempts(true);
        return;
      }
      setMessage(FAILED_TO_VERIFY);
    });

  const resend = () => {
    setCode("");
    setCodeRound((r) => r + 1);
    setMessage(null);
    countdown.reset();
    void sendCode();
  };

  const goBack = () => {
    setEmail("");
    setCodeSent(false);
    setCode("");
    setMessage(null);
    setEmailError(false);
    setTooManyAttempts(false);
  };

  if (identityStored && !online) {
    return (
      <Center w={640} h="100vh" className="offline-screen" ref={screen} data-screen>
        <Stack align="center" gap={25}>
          <WifiOff size={30} strokeWidth={1.5} />
          <Text mt={10} ta="center" style={{ fontSize: 18, lineHeight: 1 }}>
            Whoops! You are offline.
          </Text>
          <Text ta="center" className="mono" style={{ fontSize: 11, opacity: 0.6 }}>
            An internet connection is required to use this app.
          </Text>
        </Stack>
      </Center>
    );
  }

  const showEmailError = email !== "" && emailError;
  const EmailIcon = showEmailError ? MailWarning : Mail;

  let firstLine: ReactNode;
  if (!online) {
    firstLine = "A network connection is required. ";
  } else if (!codeSent) {
    firstLine = message ?? (
      <>
        Haven&apos;t purchased anything yet?{" "}
        <NewWindowLink href={settings.website_origin}>We got you</NewWindowLink>
      </>
    );
  } else {
    const lead = message ?? "We've emailed you a code. ";
    firstLine =
      countdown.seconds > 0 ? (
        <>{`${lead}Resend in ${countdown.seconds}s`}</>
      ) : (
        <>
          {lead}
          <LinkButton onClick={resend}>Resend</LinkButton>
        </>
      );
  }

  const secondLine = !online ? null : !codeSent ? (
    <>
      Picked up Tessel on {settings.store_name}?{" "}
      <LinkButton onClick={() => setLoyalty(true)}>Get your loyalty discount</LinkButton>
    </>
  ) : (
    <>
      Different email? <LinkButton onClick={goBack}>Go back</LinkButton>
    </>
  );

  return (
    <Stack
      ref={screen}
      data-screen
      w={640}
      h="100vh"
      p={60}
      align="center"
      justify="center"
      gap={25}
      className="sign-in-screen"
    >
      {loyalty ? (
        <Box w="100%">
          <LoyaltyForm onCancel={() => setLoyalty(false)} />
        </Box>
      ) : (
        <>
          <Box h={60} className="logo" style={{ borderRadius: "var(--mantine-radius-md)" }}>
            <img
              src={scheme === "light" ? logoLight : logoDark}
              alt=""
              style={{ height: "100%", display: "block" }}
            />
          </Box>
          <Text size="xl" ta="center">
            Welcome back
          </Text>
          <Stack align="center" gap={25}>
            {/* One height for both steps, so nothing moves when the code boxes replace the field. */}
            <Box h={INPUT_ROW_HEIGHT} className="sign-in-input-row">
              {!codeSent ? (
                <TextInput
                  placeholder="Purchase email"
                  aria-label="Purchase email"
                  w={251}
                  styles={{ input: { height: 25, minHeight: 25 } }}
                  value={email}
                  disabled={!online}
                  error={showEmailError}
                  onChange={(e) => {
                    setEmail(e.currentTarget.value);
                    setMessage(null);
                  }}
                  onKeyDown={(e) => {
                    if (e.key === "Enter" && online && !codeSent) void sendCode();
                  }}
                  rightSection={
                    <EmailIcon size={16} strokeWidth={1.5} style={{ opacity: email === "" ? 0.5 : 1 }} />
                  }
                />
              ) : (
                <PinInput
                  key={codeRound}
                  length={6}
                  type="number"
                  gap={7}
                  value={code}
                  onChange={setCode}
                  disabled={tooManyAttempts}
                  autoFocus
                  styles={{ pinInput: { height: 24 }, input: { height: 24, minHeight: 24 } }}
                  onKeyDownCapture={replaceDigit}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") void verifyCode();
                  }}
                  aria-label="Verification code"
                />
              )}
            </Box>
            <Button
              w={190}
              disabled={!online || tooManyAttempts}
              onClick={() => void (codeSent ? verifyCode() : sendCode())}
              rightSection={<CircleArrowRight size={20} strokeWidth={1.5} />}
            >
              {codeSent ? "Submit" : "Send verification code"}
            </Button>
          </Stack>
          <Stack gap={8} align="center" className="sign-in-text" style={{ fontSize: "var(--mantine-font-size-xs)" }}>
            <Text size="xs" ta="center" className="first-line">
              {firstLine}
            </Text>
            {secondLine && (
              <Text size="xs" ta="center" className="second-line">
                {secondLine}
              </Text>
            )}
          </Stack>
        </>
      )}
      {updateReady && <UpdateNotice onInstall={installAndRelaunch} />}
    </Stack>
  );
}

