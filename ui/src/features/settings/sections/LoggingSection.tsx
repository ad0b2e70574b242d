import { useAppDispatch, useAppSelector } from '../../../store/hooks';
import { setEnableTraceLogging, setRedactMode, setRedactSensitiveHeaders } from '../../../store/slices/settingsSlice';
import { Switch } from '../../../components/Switch';
import { ChoiceGroup, Code, SettingRow } from '../SettingRow';
import type { RootState } from '../../../store/rootReducer';

const selectTrace = (s: RootState) => s.settings.enableTraceLogging === true;
const selectRedact = (s: RootState) => s.settings.redactSensitiveHeaders !== false;
const selectMode = (s: RootState) => (s.settings.redactMode === 'hash' ? 'hash' : 'mask');

export function LoggingSection() {
  const trace = useAppSelector(selectTrace);
  const redact = useAppSelector(selectRedact);
  const mode = useAppSelector(selectMode);
  const dispatch = useAppDispatch();
  return (
    <>
      <SettingRow
        title="Enable trace logging"
        help="Prints a full trace of each outgoing request (URL, headers, body, metadata) to the console. Off by default."
      >
        <Switch label="Enable trace logging" checked={trace} onChange={(v) => dispatch(setEnableTraceLogging(v))} />
      </SettingRow>
      <SettingRow
        title="Redact sensitive headers in traces"
        help={
          <>
            Headers like <Code>Authorization</Code> and <Code>Cookie</Code> will be redacted in trace logs to avoid
            leaking secrets. Enabled by default.
          </>
        }
      >
        <Switch
          label="Redact sensitive headers in traces"
          checked={redact}
          onChange={(v) => dispatch(setRedactSensitiveHeaders(v))}
        />
      </SettingRow>
      {redact && (
        <SettingRow title="Redaction mode" help="Choose how sensitive header values are redacted in trace logs." stacked>
          <ChoiceGroup
            label="Redaction mode"
            choices={[
              { value: 'mask', label: 'Mask (keep first 3 chars)' },
              { value: 'hash', label: 'Hash placeholder' },
            ]}
            value={mode}
            onChange={(v) => dispatch(setRedactMode(v))}
          />
          <p className="settings-explain">
            {mode === 'mask'
              ? 'Keeps the first 3 characters and replaces the rest with asterisks.'
              : 'Deterministic hash — useful for correlating values without exposing the secret.'}
          </p>
        </SettingRow>
      )}
    </>
  );
}
