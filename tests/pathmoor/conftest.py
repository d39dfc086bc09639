"""Fixtures of the Pathmoor tests."""

import pytest

import Pathmoor
from pathmoor_apps import WAYS_OF_SERVING


@pytest.fixture
def web():
    return Pathmoor.TWebModule()


@pytest.fixture(params=WAYS_OF_SERVING)
def way(request):
    return request.param
