// One throw-away run while a test worker waits as a spare, so the user's run finds the usual paths
// (a test, chai's expect, the status checks, the JSON body) already compiled: the run that a send or
// a collection run waits for is then mostly the script itself.
import { runScriptHere, type TestApi } from './scripting';

const WARM_SCRIPT =
  "pc.test('warm', () => { pc.response.to.have.status(200); pc.response.to.be.ok; pc.expect(pc.response.code).to.equal(200); pc.expect(pc.response.json()).to.have.property('a'); });";

export function warmUp(testApi: TestApi): void {
  runScriptHere(
    'testScript',
    WARM_SCRIPT,
    { environment: {}, collectionVariables: {}, response: { status: 200, statusText: 'OK', headers: {}, body: '{"a":1}' } },
    testApi,
  );
}
