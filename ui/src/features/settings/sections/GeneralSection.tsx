import { DEFAULT_EDITOR_FONT_FAMILY, DEFAULT_EDITOR_FONT_SIZE } from '../../../model/defaults';
import { useAppDispatch, useAppSelector } from '../../../store/hooks';
import {
  DEFAULT_MAX_REDIRECTS,
  setAlwaysDiscardUnsavedOnClose,
  setEditorFontFamily,
  setEditorFontSize,
  setFollowRedirectsDefault,
  setMaxRedirectsDefault,
  setRequestTimeout,
  setResponseLayout,
  setSendNoCacheHeader,
  setSendUuidTokenHeader,
} from '../../../store/slices/settingsSlice';
import { Button } from '../../../components/Button';
import { Switch } from '../../../components/Switch';
import { ChoiceGroup, Code, SettingRow } from '../SettingRow';
import { LazyNumber } from '../LazyNumber';
import type { RootState } from '../../../store/rootReducer';

const DEFAULT_TIMEOUT_MS = 5000;
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

const selectGeneral = (s: RootState) => s.settings;

export function GeneralSection() {
  const s = useAppSelector(selectGeneral);
  const dispatch = useAppDispatch();
  const layout = s.responseLayout === 'horizontal' ? 'horizontal' : 'vertical';
  return (
    <>
      <SettingRow
        title="Two-pane View"
        help="Choose between vertical/horizontal view for the response pane. Horizontal layout works best on wider screens."
      >
        <ChoiceGroup
          label="Two-pane View"
          choices={[
            { value: 'vertical', label: 'Vertical' },
            { value: 'horizontal', label: 'Horizontal' },
          ]}
          value={layout}
          onChange={(v) => dispatch(setResponseLayout(v))}
        />
      </SettingRow>
      <SettingRow
        title="Request Timeout"
        help="How long a request waits for a response before timing out. Set to 0 to never time out."
      >
        <LazyNumber
          ariaLabel="Request Timeout"
          value={num(s.requestTimeout, DEFAULT_TIMEOUT_MS)}
          min={0}
          unit="ms"
          onChange={(v) => dispatch(setRequestTimeout(v))}
        />
      </SettingRow>
      <SettingRow
        title="Always discard unsaved changes when closing a tab"
        help="You won't be prompted to save changes when closing a tab. You can change this anytime in Settings."
      >
        <Switch
          label="Always discard unsaved changes when closing a tab"
          checked={s.alwaysDiscardUnsavedOnClose === true}
          onChange={(v) => dispatch(setAlwaysDiscardUnsavedOnClose(v))}
        />
      </SettingRow>
      <SettingRow
        title="Editor settings"
        help="Customize the editor font and size. These settings apply globally to all code editor panes."
      >
        <Button
          size="sm"
          onClick={() => {
            dispatch(setEditorFontFamily(DEFAULT_EDITOR_FONT_FAMILY));
            dispatch(setEditorFontSize(DEFAULT_EDITOR_FONT_SIZE));
          }}
        >
          Reset
        </Button>
      </SettingRow>
      <SettingRow title="Font Family">
        <input
          className="settings-input settings-input-wide"
          aria-label="Font Family"
          spellCheck={false}
          value={typeof s.editorFontFamily === 'string' ? s.editorFontFamily : DEFAULT_EDITOR_FONT_FAMILY}
          onChange={(e) => dispatch(setEditorFontFamily(e.target.value))}
        />
      </SettingRow>
      <SettingRow title="Font Size" help="Font size in pixels for all code editing panes.">
        <LazyNumber
          ariaLabel="Font Size"
          value={num(s.editorFontSize, DEFAULT_EDITOR_FONT_SIZE)}
          min={8}
          max={36}
          unit="px"
          onChange={(v) => dispatch(setEditorFontSize(v))}
        />
      </SettingRow>
      <SettingRow
        title="Send no-cache header"
        help={
          <>
            Adds <Code>Cache-Control: no-cache</Code> and <Code>Pragma: no-cache</Code> to all outgoing requests.
          </>
        }
      >
        <Switch label="Send no-cache header" checked={s.sendNoCacheHeader === true} onChange={(v) => dispatch(setSendNoCacheHeader(v))} />
      </SettingRow>
      <SettingRow
        title="Send UUID correlation header"
        help={
          <>
            Appends a random UUID to every outgoing request as <Code>Tolvek-Correlation-ID</Code>. Useful for debugging
            individual requests.
          </>
        }
      >
        <Switch
          label="Send UUID correlation header"
          checked={s.sendUuidTokenHeader === true}
          onChange={(v) => dispatch(setSendUuidTokenHeader(v))}
        />
      </SettingRow>
      <SettingRow
        title="Follow redirects by default"
        help="Requests will automatically follow HTTP redirects up to the limit below."
      >
        <Switch
          label="Follow redirects by default"
          checked={s.followRedirectsDefault !== false}
          onChange={(v) => dispatch(setFollowRedirectsDefault(v))}
        />
      </SettingRow>
      <SettingRow title="Max redirects" help="Set to 0 to follow no redirects. Default is 10.">
        <LazyNumber
          ariaLabel="Max redirects"
          value={num(s.maxRedirectsDefault, DEFAULT_MAX_REDIRECTS)}
          min={0}
          unit={null}
          onChange={(v) => dispatch(setMaxRedirectsDefault(v))}
        />
      </SettingRow>
    </>
  );
}
