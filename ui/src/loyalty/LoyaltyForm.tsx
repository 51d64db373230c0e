import { useState } from "react";
import { Box, Button, Checkbox, Group, NumberInput, Stack, Text, TextInput } from "@mantine/core";
import { useForm } from "@mantine/form";
import { CircleArrowRight, CircleX } from "lucide-react";
import { invoke } from "../native";
import { settings } from "../settings";
import { LinkButton } from "../shell/LinkButton";
import { openLink } from "../shell/openLink";
import { notify } from "../theme/toast";
import { buttonIconStroke } from "../theme/theme";
import {
  RATE_LIMIT_MESSAGE,
  SUCCESS_MESSAGE,
  canSubmitLoyalty,
  initialLoyaltyValues,
  submitLoyalty,
  type LoyaltyValues,
} from "./loyaltyRules";

export function LoyaltyForm({ onCancel }: { onCancel?: () => void }) {
  const form = useForm<LoyaltyValues>({ mode: "controlled", initialValues: initialLoyaltyValues });
  const [message, setMessage] = useState<string | null>(null);
  const enabled = canSubmitLoyalty(form.values);

  const submit = async (values: LoyaltyValues) => {
    setMessage(null);
    const outcome = await submitLoyalty(values, (request) =>
      invoke("submit_loyalty_command", { request }),
    );
    if (outcome.kind === "success") {
      form.setValues(initialLoyaltyValues);
      notify.success(SUCCESS_MESSAGE);
    } else if (outcome.kind === "rateLimited") {
      notify.error(RATE_LIMIT_MESSAGE);
    } else {
      setMessage(outcome.message);
    }
  };

  return (
    <Stack justify="space-between" h="100%" gap={0} className="loyalty-form">
      <Text className="mono" style={{ fontSize: 11 }}>
        Good news. If you&apos;ve already picked up Tessel on {settings.store_domain}, you&apos;re
        eligible for a 60% upgrade discount.
        <br />
        <br />
        Enter your order details below and we&apos;ll send you a discount code.
      </Text>
      <form
        onSubmit={form.onSubmit((values) => {
          if (canSubmitLoyalty(values)) void submit(values);
        })}
      >
        <Stack gap={8} mt={onCancel ? 0 : 7} align="stretch">
          <Group grow gap={8} wrap="nowrap">
            <NumberInput
              label="Order number"
              withAsterisk
              hideControls
              {...form.getInputProps("orderNumber")}
            />
            <TextInput label="Order name" withAsterisk {...form.getInputProps("orderName")} />
          </Group>
          <TextInput label="Email" withAsterisk {...form.getInputProps("email")} />
          <Group wrap="nowrap" align="flex-end" justify="space-between">
            <Checkbox
              mt={10}
              label="I have permission to use these details"
              {...form.getInputProps("permission", { type: "checkbox" })}
            />
            {message !== null && (
              <Text
                className="mono loyalty-message"
                w="50%"
                ta="right"
                c="ember.6"
                style={{ fontSize: 9 }}
              >
                {message}
              </Text>
            )}
          </Group>
        </Stack>
        <Group mt={28} wrap="nowrap" justify="space-between" align="flex-end">
          <Box w={220} className="mono" style={{ fontSize: 9, opacity: 0.6 }}>
            Having trouble?
            <br />
            Contact{" "}
            <LinkButton
              underlined={false}
              style={{ color: "var(--mantine-color-text)" }}
              onClick={() => void openLink(`mailto:${settings.support_email}`)}
            >
              {settings.support_email}
            </LinkButton>{" "}
            for help.
          </Box>
          <Group gap={10} wrap="nowrap">
            {onCancel && (
              <Button
                type="button"
                onClick={onCancel}
                leftSection={<CircleX size={20} strokeWidth={buttonIconStroke} />}
              >
                Cancel
              </Button>
            )}
            <Button
              type="submit"
              disabled={!enabled}
              rightSection={<CircleArrowRight size={20} strokeWidth={buttonIconStroke} />}
            >
              Prove my loyalty
            </Button>
          </Group>
        </Group>
      </form>
    </Stack>
  );
}
