export const PRE_REQUEST_PLACEHOLDER = [
  '// Pre-request script runs before the request is sent.',
  '// Example:',
  "// pc.environment.set('timestamp', Date.now());",
].join('\n');

export const TEST_PLACEHOLDER = [
  '// Test script runs after the response is received.',
  '// Example:',
  "pc.test('Status code is 200', () => {",
  '  pc.response.to.have.status(200);',
  '});',
  '',
  "pc.test('Response has data', () => {",
  '  const data = pc.response.json();',
  "  pc.expect(data).to.have.property('id');",
  '});',
].join('\n');
